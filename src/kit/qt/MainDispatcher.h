#pragma once
// Qt-side access to the main-thread dispatcher object (a QObject living on the main thread), for
// kit code that needs a context object for Qt timers and queued calls.

class QObject;

namespace kit {
QObject* mainDispatcherObject();
}
