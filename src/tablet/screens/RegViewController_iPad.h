#pragma once
// The community sign-up at the tablet's panel size (540 x 550): the phone sign-up's checks,
// request, token, replies and saving, with its own form and statistics (event 102114 once when
// made and once more when its view is built). Its e-mail check takes the whole trimmed text, so an
// address with other words around it is refused. Nothing opens this screen yet.

#include <memory>
#include <string>

#include "share/RegViewController.h"

class RegViewController_iPad : public RegViewController {
 public:
  static constexpr const char* kNibName = "RegViewController_iPad";
  static constexpr int kShownEvent = 102114;

  explicit RegViewController_iPad(std::string nibName = kNibName);

  void loadView() override;
  void viewDidLoad() override;

  // The e-mail pattern matched against the whole text, spaces around it taken off first.
  static bool checkWholeEmail(const std::string& text);

 protected:
  void buildForm() override;
  bool emailAccepted(const std::string& text) const override { return checkWholeEmail(text); }

 private:
  std::shared_ptr<kit::TextField> addField(kit::View& header, double y, const char* background,
                                           const std::string& placeholder, int tag, kit::KeyboardType keyboard,
                                           kit::ReturnKeyType returnKey);
};
