// lumora-tour: walks the app through its main screens offscreen and writes a PNG of each, for people
// to look at (scripts/run.sh runs it where there is no display): the guide, the update offer, home,
// a recipe's detail and its step viewer, then that recipe kept as a favourite and put on the shopping
// list, the favourites and shopping-list tabs, the share screen from the list, share settings from
// More, the Tencent Weibo post composer, the mention picker and the QQ head-picture screen.
// With --tablet it tours the tablet instead (landscape): the pictures are taken along the tablet
// user's walk (TabletTour.cpp).
// Usage: lumora-tour [--tablet] OUTPUT_DIR
// It expects a fresh LUMORA_HOME (so that the first-run guide shows) and a recipe stand-in on the
// hosts the settings name. Steps that cannot be reached in time are reported and the tour goes on.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/TabletTour.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Pictures.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/CustomSwitch.h"
#include "screens/ListViewController.h"
#include "screens/MyCollectViewController.h"
#include "screens/StepShowViewController.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchViewController.h"
#include "screens/MoreViewController.h"
#include "screens/ShakeViewController.h"
#include "screens/VoiceRecognize.h"
#include "screens/VoiceResultViewController.h"
#include "screens/VoiceViewController.h"
#include "speech/frontend/synthesis/VoiceSynthesizerControl.h"
#include "kit/Settings.h"
#include "ui/ChefCookbookViewController.h"
#include "ui/ChefUserViewController.h"
#include "kit/ui/TextField.h"
#include "share/RegViewController.h"
#include "share/atfriends/FriendAvatarFiles.h"
#include "share/atfriends/WeiboFriendViewCtl.h"
#include "share/screens/ShareViewController.h"
#include "ui/GuideViewController.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"
#include "kit/UserDefaults.h"
#include "kit/Keychain.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TCUiKit.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "partners/tencent-weibo/composer/TCWBRebroadcastMsgViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Popover.h"
#include "screens/IntroductionViewController.h"
#include "tablet/screens/ChefUserViewController_ipad.h"
#include "tablet/screens/ListViewController_iPad.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "tablet/screens/MyCollectViewController_ipad.h"
#include "tablet/screens/SearchViewController_ipad.h"
#include "tablet/screens/StepShowViewController_iPad.h"
#include "tablet/shell/LeveyTabBarController.h"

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
void shareChooser(CookbookDetailViewController& detail, Tour& tour);
void shareFromList(ListViewController& list, Tour& tour);
void lists(CookbookDetailViewController& detail, Tour& tour);

// The first start: the guide, then the update offer over the home screen, then the home screen.
void firstStart(app::AppDelegate& delegate, Tour& tour) {
    auto* guide = dynamic_cast<GuideViewController*>(delegate.window()->rootViewController());
    if (!guide) {
        tour.missed("the first-run guide is not shown (is LUMORA_HOME fresh?)");
        return;
    }
    tour.shoot("guide.png");
    if (!kit::simulate::dragView(guide->scrollView(), -200, 0, 10, 0.1)) tour.missed("the guide could not be dragged");
    waitFor([&] { return guide->allPageViewed() && !guide->scrollView().isDecelerating(); }, 3s);
    if (guide->endButton() && !kit::simulate::tap(*guide->endButton())) tour.missed("the guide's end button could not be tapped");
    if (waitFor([] { return !kit::AlertView::visibleAlerts().empty(); }, 10s)) {
        tour.shoot("update-alert.png");
        for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
    } else {
        tour.missed("no update offer arrived (is the recipe stand-in serving?)");
    }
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
    if (!kit::simulate::tapAt(*home.subjectViews()[0], {160, 300})) return tour.missed("the first recipe could not be tapped");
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
    shareChooser(*detail, tour);
    detail->tapOnStepList();
    auto* steps = dynamic_cast<StepShowViewController*>(stack->topViewController());
    if (!steps) return tour.missed("the step viewer did not open");
    kit::processEvents(1000ms);  // its first page's picture, decoded from the disk cache
    tour.shoot("steps.png");
    // Closed by its close button, as a user closes it (the bars come back with it).
    const int shown = StepShowViewController::currentPage();
    if (shown < 0 || shown >= static_cast<int>(steps->pages().size()) ||
        !kit::simulate::tap(steps->pages()[static_cast<std::size_t>(shown)]->closeButton()))
        return tour.missed("the step viewer's close button could not be tapped");
    if (!waitFor([&] { return stack->topViewController() == detail; }, 5s))
        return tour.missed("the step viewer's close button did not close it");
    lists(*detail, tour);
}

// The share button's network chooser over the recipe, then cancelled.
void shareChooser(CookbookDetailViewController& detail, Tour& tour) {
    kit::simulate::layoutAll();
    if (!detail.shareButton() || !kit::simulate::tap(*detail.shareButton()) || !detail.quickSend())
        return tour.missed("the share button opened no chooser");
    BlogQuickSendViewController& chooser = *detail.quickSend();
    const double up = chooser.view().bounds().height() - BlogQuickSendViewController::kChooserHeight;
    if (!waitFor([&] { return chooser.selectedView() && chooser.selectedView()->frame().y() == up; }, 5s))
        return tour.missed("the chooser did not slide up");
    kit::processEvents(400ms);  // the slide as drawn
    tour.shoot("share-chooser.png");
    chooser.selected(BlogQuickSendViewController::kItemCancel);
    waitFor([&] { return detail.quickSend() == nullptr; }, 5s);
}

// The recipe kept with the detail screen's favourite and shopping-list buttons, then the two tabs
// that list them (the shopping list with its first ingredient ticked off).
void lists(CookbookDetailViewController& detail, Tour& tour) {
    kit::simulate::layoutAll();
    if (!kit::simulate::tap(detail.favoriteButton()) || !kit::simulate::tap(detail.addButton()))
        return tour.missed("the detail screen's buttons could not be tapped");
    kit::NavigationController* stack = detail.navigationController();
    auto* tabs = stack ? PTTabBarController::of(*stack) : nullptr;
    if (!tabs) return tour.missed("the detail screen is not in the tab shell");
    stack->popToRootViewController(false);
    kit::simulate::layoutAll();
    kit::processEvents(1500ms);  // the detail screen's toasts go

    auto shown = [&](int tab) -> kit::ViewController* {
        if (!kit::simulate::tap(tabs->tabButton(tab))) return nullptr;
        auto* nav = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
        kit::simulate::layoutAll();
        return nav ? nav->topViewController() : nullptr;
    };
    auto* favourites = dynamic_cast<MyCollectViewController*>(shown(2));
    if (!favourites || favourites->items().empty()) tour.missed("the favourites tab does not list the recipe");
    else tour.shoot("favourites.png");

    auto* list = dynamic_cast<ListViewController*>(shown(3));
    if (!list || list->items().empty()) return tour.missed("the shopping-list tab does not list the recipe");
    if (list->tableView().numberOfRows(0) > 2) {
        list->tableView().selectRow({0, 1}, false);
        list->didSelectRow(list->tableView(), {0, 1});
    }
    tour.shoot("shopping-list.png");
    shareFromList(*list, tour);
}

// The share screen presented by the shopping list's footer button.
void shareFromList(ListViewController& list, Tour& tour) {
    kit::View* footer = list.tableView().tableFooterView();
    kit::Button* button = nullptr;
    if (footer)
        for (const auto& child : footer->subviews())
            if ((button = dynamic_cast<kit::Button*>(child.get()))) break;
    if (!button || !kit::simulate::tap(*button) || !list.presentedViewController())
        return tour.missed("the shopping list's footer did not open the share screen");
    tour.shoot("share.png");
    list.dismissViewController(false);
    kit::processEvents();
}

// The search tab with its hot keywords, then a word typed with its tips, then the results of the
// first keyword.
void searchTab(app::AppDelegate& delegate, Tour& tour) {
    auto* tabs = dynamic_cast<PTTabBarController*>(delegate.window()->rootViewController());
    if (!tabs) {
        tour.missed("the tab shell is not shown");
        return;
    }
    if (!kit::simulate::tap(tabs->tabButton(1))) return tour.missed("the search tab could not be tapped");
    auto* nav = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
    auto* search = nav ? dynamic_cast<SearchViewController*>(nav->topViewController()) : nullptr;
    if (!search || !waitFor([&] { return !search->hotKeywords().empty(); }, 10s)) {
        tour.missed("the search tab shows no hot keywords");
        return;
    }
    tour.shoot("search.png");
    // A word typed: its tips in place of the hot keywords.
    if (!kit::simulate::tap(search->searchBar())) return tour.missed("the search field could not be tapped");
    kit::simulate::typeText("鸡");
    if (!waitFor([&] { return !search->keywordTips().empty() && !search->spinner().isAnimating(); }, 10s))
        tour.missed("no tips came for the typed word");
    else
        tour.shoot("search-tips.png");
    search->searchBar().setText("");
    search->custScrollViewDismissSearchBar();
    search->cookSearchByKeyword(search->hotKeywords().front());
    auto* results = dynamic_cast<SearchCookListViewController*>(nav->topViewController());
    if (!results || !waitFor([&] { return !results->items().empty(); }, 10s)) {
        tour.missed("the keyword results show no recipes");
        return;
    }
    kit::processEvents(1500ms);  // the pictures
    tour.shoot("results.png");
}

// The search tab's microphone: the dialog listening over the suggestions, then the phrase list a
// result opens. The tour has no sound card: the wav input plays silence.
void voiceSearch(app::AppDelegate& delegate, Tour& tour) {
    auto* tabs = dynamic_cast<PTTabBarController*>(delegate.window()->rootViewController());
    auto* nav = tabs ? dynamic_cast<kit::NavigationController*>(tabs->selectedViewController()) : nullptr;
    if (!nav) return tour.missed("the search tab is not shown");
    nav->popToRootViewController(false);
    auto* search = dynamic_cast<SearchViewController*>(nav->topViewController());
    if (!search) return tour.missed("the search tab has no search screen");
    kit::Settings::setOverride("audio.input", "wav");
    search->voice();
    auto* voice = dynamic_cast<VoiceViewController*>(nav->topViewController());
    auto dialog = VoiceRecognize::sharedRecognize();
    if (!voice || !waitFor([&] { return dialog->imp().currentState() == dialog->imp().recordingState(); }, 5s))
        return tour.missed("the voice dialog did not start recording");
    tour.shoot("voice-dialog.png");
    voice->onResult(*dialog, {{"红烧肉。", "100"}});
    if (!dynamic_cast<VoiceResultViewController*>(nav->topViewController())) return tour.missed("no phrase list");
    dialog->cancel();
    waitFor([&] { return dialog->isHidden(); }, 5s);
    tour.shoot("voice-results.png");
}

// The synthesis dialog over the search tab, playing with its progress bar part-way. Nothing in the
// app starts a synthesis and the tour has no speech service: the dialog is given the reports a run
// would give it.
void synthesisDialog(app::AppDelegate& delegate, Tour& tour) {
    kit::View* root = delegate.window();
    if (!root) return tour.missed("no window for the synthesis dialog");
    auto dialog = std::make_shared<VoiceSynthesizerControl>(kit::Point{19, 120}, "appid=tour");
    root->addSubview(dialog);
    dialog->setHidden(false);
    dialog->imp().setHidden(false);
    dialog->imp().onVoiceSynthesizerState(kTTSPlaying);
    dialog->imp().onVoiceSynthesizerBufferProgress(80);
    dialog->imp().onVoiceSynthesizerPlayProgress(45);
    kit::processEvents(300ms);
    tour.shoot("synthesis-dialog.png");
    dialog->removeFromSuperview();
}

// Opens a screen from the home screen, waits until it shows what `ready` asks for, shoots it and goes
// back home.
template <class Screen>
void visitScreen(MainViewController& home, Tour& tour, const char* file, const std::function<void()>& open,
           const std::function<bool(Screen&)>& ready) {
    kit::NavigationController* nav = home.navigationController();
    if (!nav) return tour.missed("the home screen has no navigation stack");
    open();
    auto* screen = dynamic_cast<Screen*>(nav->topViewController());
    if (!screen || !waitFor([&] { return ready(*screen); }, 15s)) {
        tour.missed((std::string(file) + ": the screen did not open or fill in time").c_str());
    } else {
        kit::processEvents(1500ms);  // pictures
        tour.shoot(file);
    }
    nav->popToRootViewController(false);
    kit::processEvents();
}

// More's picture-download switch, turned on by a tap as a user would.
bool downloadSwitchOn(MoreViewController& more) {
    kit::simulate::layoutAll();
    kit::TableViewCell* row = more.tableView().cellForRow({0, 0});
    auto* sw = row ? dynamic_cast<CustomSwitch*>(row->contentView().viewWithTag(101)) : nullptr;
    if (!sw) return false;
    if (sw->status() != CustomSwitch::kOn && !kit::simulate::tap(*sw)) return false;
    return sw->status() == CustomSwitch::kOn;
}

// Categories, an author, shake and More, each opened from the home screen as a user would.
void browse(app::AppDelegate& delegate, Tour& tour) {
    MainViewController* home = delegate.homeScreen();
    if (!home || home->numberShown() == 0) return;
    visitScreen<ChefCookbookViewController>(*home, tour, "category.png", [&] { home->leftItemGo(); },
                                      [](ChefCookbookViewController& s) {
                                          const auto& all = s.viewControllers().front();
                                          return all && all->items().size() >= 4;
                                      });
    visitScreen<ChefUserViewController>(*home, tour, "author.png", [&] { home->mainCookViewUser(home->currentPage()); },
                                  [](ChefUserViewController& s) { return s.infoRequestFinish() && !s.items().empty(); });
    visitScreen<ShakeViewController>(*home, tour, "shake.png", [&] { home->iButtonPressed(); },
                               [](ShakeViewController& s) {
                                   return !s.cookbookArray().empty() && s.coverView() && s.coverView()->frame().y() == 0;
                               });
    visitScreen<MoreViewController>(*home, tour, "more.png", [&] { home->rightItemGop(); },
                              [](MoreViewController& s) { return s.isViewLoaded() && downloadSwitchOn(s); });
    visitScreen<ShareViewController>(*home, tour, "share-settings.png", [&] {
        home->rightItemGop();
        kit::NavigationController* nav = home->navigationController();
        auto* more = nav ? dynamic_cast<MoreViewController*>(nav->topViewController()) : nullptr;
        if (more) more->didSelectRow(more->tableView(), {0, 1});
    }, [](ShareViewController& s) { return s.isViewLoaded(); });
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

// The Tencent Weibo post composer with a text and a picture. A stored token stands in for the
// log-in; without a stand-in its list requests fail, which the composer only logs.
void tencentComposer(app::AppDelegate& delegate, Tour& tour) {
    kit::ViewController* root = delegate.window()->rootViewController();
    if (!root) return;
    const std::string key = tencentweibo::settings::appKey.string();
    const std::string secret = tencentweibo::settings::appSecret.string();
    const std::string redirect = tencentweibo::settings::redirectUri.string();
    {
        TCWBEngine first(key, secret, redirect);
        first.logInWithAccessToken("tour-token", "3600", "tour-openid", "tour-refresh", {});
        (void)kit::Keychain::setSecret(first.serviceName(), TCWBEngine::kNameItem, "lumora");
    }
    TCWBEngine engine(key, secret, redirect);
    engine.setRootViewController(root);
    const auto photo = kit::Image::named("Icon@2x.png");
    engine.UIBroadCastMsgWithContent("今天做了#红烧肉#，@小厨 的方子真好用！", photo ? std::optional(*photo) : std::nullopt,
                                     {}, {});
    auto* nav = dynamic_cast<kit::NavigationController*>(root->presentedViewController());
    if (!nav || !dynamic_cast<TCWBRebroadcastMsgViewController*>(nav->topViewController())) {
        tour.missed("the Tencent Weibo composer did not open");
        return;
    }
    tour.shoot("tencent-composer.png");
    root->dismissViewController(false);
    engine.logOut();
}

// The mention picker on the community tab: the sample account's follows from the stand-in, in
// letter sections with their avatars.
void mentions(app::AppDelegate& delegate, Tour& tour) {
    // Over whatever the earlier stops left in front, in a navigation stack of its own.
    kit::ViewController* top = delegate.window()->rootViewController();
    if (!top) return;
    while (top->presentedViewController()) top = top->presentedViewController();
    auto picker = std::make_shared<WeiboFriendViewCtl>();
    picker->setVanuUid("3001");
    picker->setAtEnable(0, true, true);
    top->presentViewController(std::make_shared<kit::NavigationController>(picker), false);
    picker->seg_ctrl_select_change(false);
    const auto avatars = [] {
        auto folder = atfriends::getWeiboImgFolder();
        auto files = folder ? kit::files::list(*folder) : kit::Result<std::vector<std::string>>{};
        return files ? files->size() : 0;
    };
    if (!waitFor([&] { return !picker->freshing() && avatars() >= 5; }, 10s)) tour.missed("the friends did not load");
    picker->table()->reloadData();
    tour.shoot("mentions.png");
    top->dismissViewController(false);
}

// The QQ head-picture screen in the QQ Connect client's own window, with a sample picture and nick.
void qqHeadPicture(Tour& tour) {
    const auto photo = kit::Image::named("guide1_ipad.jpg");
    TCUiKit ui(qqconnect::settings::appId.string());
    if (!photo || !ui.popSetHeadImageViewWnd(nullptr, *photo, "", std::string("爱心小厨"))) {
        tour.missed("the QQ head-picture screen did not open");
        return;
    }
    SetHeadImageViewController* screen = ui.headImageScreen();
    if (!screen || !waitFor([&] { return screen->image().has_value(); }, 5s)) {
        tour.missed("the QQ head-picture screen got no picture");
        ui.doClose();
        return;
    }
    tour.shoot("qq-headpic.png");
    ui.doClose();
}

}  // namespace

int main(int argc, char** argv) {
    kit::Application application(argc, argv);
    const bool tablet = argc == 3 && std::string(argv[1]) == "--tablet";
    if (argc != 2 && !tablet) {
        std::fprintf(stderr, "usage: lumora-tour [--tablet] OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[argc - 1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    kit::View::setAnimationsInstant(true);
    if (tablet) application.setOptions({.idiom = kit::Idiom::Tablet});
    auto delegate = std::make_shared<app::AppDelegate>();
    application.launch(delegate);
    Tour tour(out);
    if (tablet) return tour::tourTablet(*delegate, out) == 0 ? 0 : 1;
    firstStart(*delegate, tour);
    // Back to the home tab (the lists left the shopping-list tab showing) for the screens it opens.
    if (auto* tabs = dynamic_cast<PTTabBarController*>(delegate->window()->rootViewController()))
        if (!kit::simulate::tap(tabs->tabButton(0))) tour.missed("the home tab could not be tapped");
    browse(*delegate, tour);
    signUp(*delegate, tour);
    searchTab(*delegate, tour);
    voiceSearch(*delegate, tour);
    tencentComposer(*delegate, tour);
    mentions(*delegate, tour);
    qqHeadPicture(tour);
    synthesisDialog(*delegate, tour);
    return tour.failures() == 0 ? 0 : 1;
}
