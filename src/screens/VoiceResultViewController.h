/*
 * Declares a screen that plays three roles at once: delegate of the recognition dialog, and data
 * source and delegate of its own table. The dialog's results change the phrase list, and the table
 * reads that list back through the row methods.
 */
#pragma once
// The phone's list of recognised phrases: picking one opens its keyword results; "再说一次" listens
// again and shows the new phrases in place; "取消" cancels and goes back. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "speech/frontend/dialog/VoiceRecognizeControl.h"
#include "store/ShopRecordDao.h"

class VoiceResultViewController : public kit::ViewController,
                                  public VoiceRecognizeControlDelegate,
                                  public kit::TableViewDataSource,
                                  public kit::TableViewDelegate {
 public:
  static constexpr const char* kNibName = "VoiceResultViewController";

  explicit VoiceResultViewController(std::string nibName = kNibName);
  ~VoiceResultViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // Replaces the whole list; may be called before the view is loaded.
  void setResultArray(std::vector<std::string> phrases);
  const std::vector<std::string>& resultArray() const { return resultArray_; }
  void goBack();
  void repeat();
  void cancel();
  // Valid only once loadView has run, as the pointer is null until then.
  kit::TableView& tableView() { return *tableView_; }

  void onResult(VoiceRecognizeControl&, const RecognitionResultList& result) override;
  void onRecognizeEnd(VoiceRecognizeControl&, int error) override;

  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath path) override;
  // Matches the cell built in cellForRow, whose divider fills the last point, 43 to 44.
  double heightForRow(kit::TableView&, kit::IndexPath) override { return 44; }
  void didSelectRow(kit::TableView&, kit::IndexPath path) override;

 private:
  std::shared_ptr<kit::TableView> tableView_;
  std::shared_ptr<kit::Button> repeatButton_, cancelButton_;
  // Shared with other screens, so its delegate and parent may have changed hands.
  std::shared_ptr<VoiceRecognizeControl> recognize_;
  std::unique_ptr<ShopRecordDao> shopRecord_;
  // These two phrases are listed until setResultArray replaces them.
  std::vector<std::string> resultArray_{"方便面", "康师傅"};
};
