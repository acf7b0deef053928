#include "ui/PagePhotosView.h"

#include <cmath>

#include "kit/Log.h"
#include "kit/ui/Application.h"

PagePhotosView::PagePhotosView(const kit::Rect& frame) : kit::View(frame) {}

PagePhotosView::PagePhotosView(const kit::Rect& frame, kit::Guarded<PagePhotosDataSource> dataSource)
    : kit::View(frame), dataSource_(dataSource) {
  build(frame.height() - 20, 20);
}

void PagePhotosView::awakeFromNib() {
  // The pages fill this view: a page taller than the view went on past its foot, where no touch
  // reached it (the tall phone's last rows), or under the tablet's tab bar, out of reach of a scroll.
  const double height = bounds().height();
  kit::log(kit::LogLevel::Debug, "awakeFromNib frame {{%g, %g}, {%g, %g}}", frame().x(), frame().y(), frame().width(),
           height);
  build(height, 0);
  pageControl_->addAction(kit::ControlEvent::ValueChanged, lifeGuard(), [this](kit::Control&) { onPageChanged(); });
}

void PagePhotosView::build(double pagesHeight, double controlHeight) {
  const double width = bounds().width();
  scrollView_ = std::make_shared<kit::ScrollView>(kit::Rect{0, 0, width, pagesHeight});
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setScrollsToTop(false);
  scrollView_->setDelegate(this);
  addSubview(scrollView_);
  // The page control keeps the current page; it is never shown.
  pageControl_ = std::make_shared<kit::PageControl>(kit::Rect{0, pagesHeight, width, controlHeight});
  pageControl_->setBackgroundColor(kit::Color::black());
  const int count = pageCount();
  pageControl_->setNumberOfPages(count);
  pageControl_->setCurrentPage(0);
  scrollView_->setContentSize({count * width, pagesHeight});
  loadScrollViewWithPage(0);
  loadScrollViewWithPage(1);
}

int PagePhotosView::pageCount() {
  auto* source = dataSource_.get();
  return source ? source->numberOfPages() : 0;
}

void PagePhotosView::loadScrollViewWithPage(int page) {
  auto* source = dataSource_.get();
  if (!source || page < 0 || page >= source->numberOfPages()) return;
  std::shared_ptr<kit::View> pageView = source->pageViewAtIndex(page);
  if (!pageView || pageView->superview()) return;
  const kit::Size size = scrollView_->bounds().size;
  pageView->setFrame({page * size.width, 0, size.width, size.height});
  scrollView_->addSubview(pageView);
  loadedPages_.emplace_back(page, pageView);
}

void PagePhotosView::layoutSubviews() {
  if (!scrollView_) return;
  // A view given another size (its screen's) takes its pages along: the page control keeps its
  // height at the foot and the shown page stays in place.
  const double controlHeight = pageControl_->frame().height();
  const kit::Size size{bounds().width(), bounds().height() - controlHeight};
  const kit::Size old = scrollView_->frame().size;
  if (old == size) return;
  scrollView_->setFrame({0, 0, size.width, size.height});
  pageControl_->setFrame({0, size.height, size.width, controlHeight});
  scrollView_->setContentSize({pageCount() * size.width, size.height});
  for (const auto& [index, page] : loadedPages_)
    if (auto view = page.lock()) view->setFrame({index * size.width, 0, size.width, size.height});
  if (old.width == size.width) return;
  const bool programMove = pageControlUsed_;
  pageControlUsed_ = true;  // the program's own move: the current page stays
  scrollView_->setContentOffset({pageControl_->currentPage() * size.width, 0}, false);
  pageControlUsed_ = programMove;
}

void PagePhotosView::showPage(int page) {
  loadScrollViewWithPage(page - 1);
  loadScrollViewWithPage(page);
  loadScrollViewWithPage(page + 1);
}

void PagePhotosView::scrollViewDidScroll(kit::ScrollView& scrollView) {
  if (pageControlUsed_) return;  // the program's own move
  const double width = scrollView.bounds().width();
  if (width <= 0) return;
  const int page = static_cast<int>(std::floor((scrollView.contentOffset().x - width / 2) / width)) + 1;
  pageControl_->setCurrentPage(page);
  showPage(page);
}

void PagePhotosView::scrollViewWillBeginDragging(kit::ScrollView&) { pageControlUsed_ = false; }

void PagePhotosView::scrollViewDidEndDecelerating(kit::ScrollView& scrollView) {
  pageControlUsed_ = false;
  if (auto* d = delegate_.get()) d->pageViewDidChanged(pageControl_->currentPage(), scrollView);
}

void PagePhotosView::changePage() { selectPage(pageControl_->currentPage()); }

void PagePhotosView::selectPage(int page) {
  pageControl_->setCurrentPage(page);
  showPage(page);
  const kit::Size size = scrollView_->bounds().size;
  // Set before scrolling: the scroll events of this move must not change the current page.
  pageControlUsed_ = true;
  scrollView_->scrollRectToVisible({page * size.width, 0, size.width, size.height}, true);
}

void PagePhotosView::onPageChanged() {
  if (auto* d = delegate_.get()) d->pageViewDidChanged(pageControl_->currentPage());
}
