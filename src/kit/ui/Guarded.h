#pragma once
// kit::Guarded is not a view type: it lives in kit/Guarded.h, where code without views can use it.
// This header stays so that code written against the old path still builds.

#include "kit/Guarded.h"
