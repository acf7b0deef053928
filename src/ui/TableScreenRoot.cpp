#include "ui/TableScreenRoot.h"

std::shared_ptr<kit::View> makeTableScreenRoot(kit::Size size, std::shared_ptr<kit::TableView>& table) {
  auto root = std::make_shared<kit::View>(kit::Rect{{0, 0}, size});
  root->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  table = std::make_shared<kit::TableView>(root->bounds());
  table->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  root->addSubview(table);
  return root;
}
