#pragma once
// A horizontally paging view whose pages its data source makes on demand: the shown page and its
// neighbours are loaded, each once. A move made by the program (selectPage) does not count as the
// user's, so its scrolling does not change the current page on the way.

#include <memory>
#include <utility>
#include <vector>

#include "kit/ui/Guarded.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"

class PagePhotosView;

class PagePhotosDataSource {
 public:
  virtual ~PagePhotosDataSource() = default;
  virtual int numberOfPages() = 0;
  virtual std::shared_ptr<kit::View> pageViewAtIndex(int index) = 0;
};

class PagePhotosDelegate {
 public:
  virtual ~PagePhotosDelegate() = default;
  // A swipe came to rest on `page`.
  virtual void pageViewDidChanged(int /*page*/, kit::ScrollView& /*scrollView*/) {}
  // The page control was tapped.
  virtual void pageViewDidChanged(int /*page*/) {}
};

class PagePhotosView : public kit::View, public kit::ScrollViewDelegate {
 public:
  explicit PagePhotosView(const kit::Rect& frame = {});
  // The form made with a data source: a scroll view 20 points shorter than the frame and a 20-point
  // page control under it.
  PagePhotosView(const kit::Rect& frame, kit::Guarded<PagePhotosDataSource> dataSource);

  // The interface file's form: pages as high as this view, with no page control. The pages follow
  // the view's size when it changes.
  void awakeFromNib();

  void setDataSource(kit::Guarded<PagePhotosDataSource> dataSource) { dataSource_ = dataSource; }
  void setDelegate(kit::Guarded<PagePhotosDelegate> delegate) { delegate_ = delegate; }

  void loadScrollViewWithPage(int page);
  void selectPage(int page);
  void changePage();
  void onPageChanged();

  void layoutSubviews() override;
  void scrollViewDidScroll(kit::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(kit::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

  kit::ScrollView& scrollView() { return *scrollView_; }
  kit::PageControl& pageControl() { return *pageControl_; }
  bool pageControlUsed() const { return pageControlUsed_; }

 private:
  void build(double pagesHeight, double controlHeight);
  int pageCount();
  void showPage(int page);

  kit::Guarded<PagePhotosDataSource> dataSource_;
  kit::Guarded<PagePhotosDelegate> delegate_;
  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<kit::PageControl> pageControl_;
  std::vector<std::pair<int, std::weak_ptr<kit::View>>> loadedPages_;  // by page index, as put in
  bool pageControlUsed_ = false;
};
