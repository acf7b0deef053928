/*
 * Adds a key-value record to the kit's action sheet, so that whoever handles the answer can read
 * from the sheet what it was about.
 */
#pragma once
// An action sheet that carries the record it asks about (a delete confirmation carries its row).

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/ActionSheet.h"
#include "ui/ExInfo.h"

class ExActionSheet : public kit::ActionSheet {
 public:
  using kit::ActionSheet::ActionSheet;

  // The new sheet has an empty record; setInfo() must follow before a handler looks for an entry.
  static std::shared_ptr<ExActionSheet> make(std::string title, kit::Guarded<kit::ActionSheetDelegate> delegate,
                                             std::string cancel, std::string destructive,
                                             std::vector<std::string> others = {}) {
    return std::make_shared<ExActionSheet>(std::move(title), delegate, std::move(cancel), std::move(destructive),
                                           std::move(others));
  }

  const ExInfo& info() const { return info_; }
  void setInfo(ExInfo info) { info_ = std::move(info); }

 private:
  ExInfo info_;
};
