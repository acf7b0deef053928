// lumora-tour: walks the app through its main screens offscreen and writes a PNG of each, for people
// to look at (scripts/run.sh runs it where there is no display): the guide, the update offer, home,
// a recipe's detail and its step viewer.
// Usage: lumora-tour OUTPUT_DIR
// It expects a fresh LUMORA_HOME (so that the first-run guide shows) and a recipe stand-in on the
// hosts the settings name. Steps that cannot be reached in time are reported and the tour goes on.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "kit/EventLoop.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/Pictures.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/StepShowViewController.h"
#include "kit/ui/TextField.h"
#include "share/RegViewController.h"
#include "ui/GuideViewController.h"
#include "ui/MainViewController.h"

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        kit::processEventsOnce(20ms);
    }
    return true;
}

class Tour {
public:
    explicit Tour(std::filesystem::path out) : out_(std::move(out)) {}

    bool shoot(const std::string& name) {
        kit::simulate::layoutAll();
        kit::processEvents();
        const std::string path = (out_ / name).string();
        const bool ok = kit::Screen::snapshot(path);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
        failures_ += ok ? 0 : 1;
        return ok;
    }
    void missed(const char* what) {
        std::fprintf(stderr, "lumora-tour: %s\n", what);
        ++failures_;
    }
    int failures() const { return failures_; }

private:
    std::filesystem::path out_;
    int failures_ = 0;
};

void recipe(MainViewController& home, Tour& tour);

// The first start: the update offer over the guide, the guide, then the home screen.
void firstStart(app::AppDelegate& delegate, Tour& tour) {
    if (waitFor([] { return !kit::AlertView::visibleAlerts().empty(); }, 10s)) {
        tour.shoot("update-alert.png");
        for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
    } else {
        tour.missed("no update offer arrived (is the recipe stand-in serving?)");
    }
    auto* guide = dynamic_cast<GuideViewController*>(delegate.window()->rootViewController());
    if (!guide) {
        tour.missed("the first-run guide is not shown (is LUMORA_HOME fresh?)");
        return;
    }
    tour.shoot("guide.png");
    kit::simulate::dragView(guide->scrollView(), -200, 0, 10, 0.1);
    waitFor([&] { return guide->allPageViewed() && !guide->scrollView().isDecelerating(); }, 3s);
    if (guide->endButton()) kit::simulate::tap(*guide->endButton());
    MainViewController* home = nullptr;
    if (!waitFor([&] { return (home = delegate.homeScreen()) && home->numberShown() > 0; }, 15s)) {
        tour.missed("the home screen shows no recipes");
        return;
    }
    // Give the first page's pictures a moment to arrive.
    kit::processEvents(1500ms);
    tour.shoot("home.png");
    recipe(*home, tour);
}

bool picturesArrived(CookbookDetailViewController& detail) {
    for (const auto& step : detail.stepArray())
        if (step->hasPicture() && kit::imageName(step->imageView().image()) == "step_small.png") return false;
    return true;
}

// The first recipe: its detail scrolled to the ingredients and first steps, then its step viewer.
void recipe(MainViewController& home, Tour& tour) {
    if (home.subjectViews().empty() || !home.subjectViews()[0]) return tour.missed("the home screen has no page");
    kit::simulate::tapAt(*home.subjectViews()[0], {160, 300});
    kit::NavigationController* stack = home.navigationController();
    CookbookDetailViewController* detail = nullptr;
    if (!stack || !waitFor([&] {
            return (detail = dynamic_cast<CookbookDetailViewController*>(stack->topViewController())) != nullptr;
        }, 5s)) {
        return tour.missed("a tapped recipe opened no detail screen");
    }
    waitFor([&] { return picturesArrived(*detail); }, 10s);
    if (!detail->prepareArray().empty())
        detail->scrollView().setContentOffset({0, detail->prepareArray().front()->frame().y() - 80});
    tour.shoot("detail.png");
    detail->tapOnStepList();
    auto* steps = dynamic_cast<StepShowViewController*>(stack->topViewController());
    if (!steps) return tour.missed("the step viewer did not open");
    kit::processEvents(1000ms);  // its first page's picture, decoded from the disk cache
    tour.shoot("steps.png");
}

// The sign-up screen, opened by "注册" on the log-in sheet of the home screen, with a filled form.
void signUp(app::AppDelegate& delegate, Tour& tour) {
    MainViewController* home = delegate.homeScreen();
    if (!home) return;
    if (home->navigationController()) home->navigationController()->popToRootViewController(false);
    kit::ActionSheet::queueAnswer(1);
    if (!home->showActionSheetWhenNotLogin()) return;
    auto* presenter = home->navigationController() ? static_cast<kit::ViewController*>(home->navigationController())
                                                   : static_cast<kit::ViewController*>(home);
    if (!waitFor([&] { return presenter->presentedViewController() != nullptr; }, 3s)) {
        tour.missed("the sign-up screen did not open");
        return;
    }
    auto* nav = dynamic_cast<kit::NavigationController*>(presenter->presentedViewController());
    if (auto* screen = nav ? dynamic_cast<RegViewController*>(nav->topViewController()) : nullptr) {
        screen->email()->setText("cook@example.com");
        screen->nickName()->setText("小厨");
        screen->passWord()->setText("secret");
    }
    tour.shoot("signup.png");
    presenter->dismissViewController(false);
}

}  // namespace

int main(int argc, char** argv) {
    kit::Application application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumora-tour OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    kit::View::setAnimationsInstant(true);
    auto delegate = std::make_shared<app::AppDelegate>();
    application.launch(delegate);
    Tour tour(out);
    firstStart(*delegate, tour);
    signUp(*delegate, tour);
    return tour.failures() == 0 ? 0 : 1;
}
