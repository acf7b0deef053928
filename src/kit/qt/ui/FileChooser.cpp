// The desktop's photo library: a file chooser for picture files, opened without blocking.

#include <QFileDialog>
#include <QObject>

#include "kit/qt/Convert.h"
#include "kit/ui/ImagePicker.h"
#include "kit/ui/Internal.h"

namespace kit {
namespace {

class FileChooserSource : public ImagePickerSource {
 public:
  // Calls `done` once per pick: before returning when offscreen, otherwise later from the event
  // loop, since open() does not block.
  void pick(std::function<void(std::optional<Image>)> done) override {
    if (ui::platformIsOffscreen()) {  // nobody to choose: cancelled
      done(std::nullopt);
      return;
    }
    auto* dialog = new QFileDialog(nullptr, QObject::tr("Choose a picture"), QString(),
                                   QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp)"));
    // With no parent to own it, the dialog deletes itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Shared by both handlers: accepting a file emits finished after fileSelected, and without the
    // flag that choice would also be reported as cancelled.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, [done, answered](const QString& file) {
      *answered = true;
      auto image = Image::load(fromQString(file).c_str());
      // A file that fails to load gives the same empty answer as cancelling.
      done(image ? std::optional<Image>(*image) : std::nullopt);
    });
    QObject::connect(dialog, &QFileDialog::finished, [done, answered](int) {
      if (!*answered) done(std::nullopt);
      *answered = true;
    });
    dialog->open();
  }
};

}  // namespace

std::shared_ptr<ImagePickerSource> makeFileChooserSource() { return std::make_shared<FileChooserSource>(); }

}  // namespace kit
