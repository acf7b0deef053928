#pragma once
// The root view of a screen that is one table: a root of the given size that follows its
// superview's size, filled by `table`, which follows the root's.

#include <memory>

#include "kit/ui/TableView.h"
#include "kit/ui/View.h"

std::shared_ptr<kit::View> makeTableScreenRoot(kit::Size size, std::shared_ptr<kit::TableView>& table);
