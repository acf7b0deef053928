#pragma once
// The About screen ("关于"): the app's version and a link to the recipe web site. The phone shows it
// as a 320 x 417 page; the tablet in its settings panel, 540 x 507.

#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"

class IntroductionViewController : public kit::ViewController {
 public:
  explicit IntroductionViewController(std::string nibName = "IntroductionViewController");

  void loadView() override;
  void viewDidLoad() override;
  // Opens the recipe web site's home page (setting "maker.web_site") in the desktop's browser.
  void visitVanuAction();
  void goBack();

  // The version text: "v" and the bundle version, then a space.
  static std::string versionText();
  // The scrolled page's size for the device's idiom.
  static kit::Size contentSize();

  kit::Label& verLabel() { return *verLabel_; }
  kit::Label& centerLabel() { return *centerLabel_; }
  kit::Button& cookLink() { return *cookLink_; }
  kit::ScrollView& scrollView() { return *scrollView_; }
  kit::ImageView& bottomImageView() { return *bottomImageView_; }

 private:
  std::shared_ptr<kit::Label> verLabel_, centerLabel_, bottomLabel_, bottomLabel2_;
  std::shared_ptr<kit::Button> cookLink_;
  std::shared_ptr<kit::ImageView> bottomImageView_;
  std::shared_ptr<kit::ScrollView> scrollView_;
};
