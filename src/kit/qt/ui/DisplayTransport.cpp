#include "kit/qt/ui/DisplayTransport.h"

#include <QByteArray>
#include <QtGlobal>

namespace kit::ui {

void chooseDisplayTransport() {
  // Qt's X connection reads this once, when the GUI application connects to the display.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
}

}  // namespace kit::ui
