// Opening a recipe's detail screen whose 8 step pictures (and main picture) are in the disk cache:
// from making the screen to every picture showing, in a window offscreen. Beside it, the same 8
// pictures decoded and scaled to the step size with plain Qt on one thread, in the same run.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../Comparison.h"
#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Window.h"
#include "model/StringHelper.h"
#include "screens/CookbookDetailViewController.h"
#include "store/DiskCache.h"

namespace {

// Pictures are numbered 0 to 8: 0 is the main picture and 1 to 8 belong to the steps, hence the
// loops up to and including kSteps.
constexpr int kSteps = 8;

// The address serves as the cache key, through md5, so the recipe and the seeding must both take
// it from here.
std::string pictureUrl(int i) { return "http://127.0.0.1:9/rireze/mtmpfile/pics/bench_" + std::to_string(i) + ".jpg"; }

// A 280 x 210 JPEG, different for each i (the sample data's step picture size).
std::string jpeg(int i) {
  QImage image(280, 210, QImage::Format_RGB32);
  QPainter p(&image);
  // Hues go up by 40 degrees, 0 to 320 for the nine pictures, and the ellipse takes the opposite
  // hue: for i = 5 the ground is 200 and the ellipse 380 % 360 = 20.
  p.fillRect(image.rect(), QColor::fromHsv((i * 40) % 360, 120, 230));
  p.setBrush(QColor::fromHsv((i * 40 + 180) % 360, 160, 200));
  p.drawEllipse(60, 40, 160, 130);
  // Painting has to be finished before the image is encoded.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes.toStdString();
}

// Encoded once, on first use, and read by both benchmarks, so they decode identical bytes.
std::vector<std::string>& pictures() {
  static std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (int i = 0; i <= kSteps; ++i) out.push_back(jpeg(i));
    return out;
  }();
  return all;
}

CookItem recipe() {
  CookItem item;
  item.cbId = "bench1";
  item.cbName = "番茄炒蛋";
  item.cbBrief = "酸甜可口的家常菜。";
  item.cbMiddlePic = pictureUrl(0);
  item.makeTime = "15分钟";
  item.effectList = {"开胃", "健脾"};
  item.preparesList = {"番茄:2个", "鸡蛋:3个", "葱:1根", "盐:适量"};
  item.tipsList = {"鸡蛋先炒后盛出。"};
  for (int i = 1; i <= kSteps; ++i)
    item.stepList.push_back(
        {std::to_string(i), "第" + std::to_string(i) + "步：按部就班地做好这一步。", pictureUrl(i)});
  return item;
}

// Whether a step under `view` still shows the placeholder of a picture not yet there.
bool aStepPictureIsMissing(kit::View& view) {
  // A step view answers for itself and its own subviews are not searched; any other view is
  // searched depth first until one placeholder is found.
  if (auto* step = dynamic_cast<CookbookDetailStepView*>(&view))
    return kit::imageName(step->imageView().image()) == "step_small.png";
  for (const auto& child : view.subviews())
    if (aStepPictureIsMissing(*child)) return true;
  return false;
}

// The main picture counts as shown once its image has no name, whereas the steps are tested for
// the placeholder's name. A main image view not yet made counts as not shown.
bool allShown(CookbookDetailViewController& detail) {
  if (aStepPictureIsMissing(detail.view())) return false;
  return detail.cookbookImageView() && kit::imageName(detail.cookbookImageView()->image()).empty();
}

void BM_OpenDetailWithCachedPictures(benchmark::State& state) {
  DiskCache& cache = DiskCache::sharedCache();
  // Seeded before the timing, each picture under the md5 of the address the recipe gives for it.
  for (int i = 0; i <= kSteps; ++i) cache.setData(md5(pictureUrl(i)), pictures()[static_cast<std::size_t>(i)]);
  const CookItem item = recipe();
  auto window = std::make_shared<kit::Window>();
  window->makeKeyAndVisible();
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    // The window is shared, but the controllers are new each time, so no iteration finds a screen
    // already filled.
    auto root = std::make_shared<kit::ViewController>();
    auto nav = std::make_shared<kit::NavigationController>(root);
    window->setRootViewController(nav);
    auto detail = std::make_shared<CookbookDetailViewController>();
    detail->setupViewWithCookItem(item);
    nav->pushViewController(detail, false);
    // Pictures that never appear end the run with an error after 10 seconds instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!allShown(*detail) && std::chrono::steady_clock::now() < deadline)
      kit::processEventsOnce(std::chrono::milliseconds(5));
    if (!allShown(*detail)) state.SkipWithError("the pictures did not show");
    // Takes the screen down inside the iteration, so its removal is part of the time and the next
    // one starts from an empty window.
    window->setRootViewController(nullptr);
  }
}
BENCHMARK(BM_OpenDetailWithCachedPictures)->Unit(benchmark::kMillisecond);

// Covers steps 1 to 8 only; the main picture is left out of this baseline.
void BM_DecodeSamePicturesWithQt(benchmark::State& state) {
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    for (int i = 1; i <= kSteps; ++i) {
      const std::string& bytes = pictures()[static_cast<std::size_t>(i)];
      QImage image;
      image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
      // Cuts the middle square out of 280 x 210: (280 - 210) / 2 = 35 columns go from each side.
      // As the cut is already square, ignoring the aspect ratio distorts nothing.
      QImage fitted = image.copy(35, 0, 210, 210).scaled(75, 75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // Nothing else uses the result, so this keeps the compiler from dropping the work.
      benchmark::DoNotOptimize(fitted.constBits());
    }
  }
}
BENCHMARK(BM_DecodeSamePicturesWithQt)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the Application is made, since Qt picks its platform then. The 0 lets a value
  // already in the environment win.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A home of its own, so that the cache entries written here touch nobody's.
  const auto home = std::filesystem::temp_directory_path() / ("lumora-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  // Set before the first use of the disk cache, and over any value already there, unlike the
  // platform above.
  setenv("LUMORA_HOME", home.c_str(), 1);
  kit::Application app(argc, argv);
  // Otherwise the length of the animations could count as time spent opening the screen.
  kit::View::setAnimationsInstant(true);
  kit::Settings::setOverride("network.kind", "wifi");
  const int status = bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    // These names carry no "/real_time", because the two benchmarks are registered without
    // UseRealTime.
    reporter.printRatio("BM_OpenDetailWithCachedPictures", "opening the detail", "BM_DecodeSamePicturesWithQt",
                        "plain Qt decoding the pictures", 0, "");
  });
  // With an error code the removal does not throw, so leftovers cannot change the status returned.
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
