/*
 * Tests the notification center on centers made inside each test, so no observer carries over from
 * one to the next. Handlers are added under a listener's guard and record what they hear in that
 * listener or in a local variable. A post calls the matching handlers before it returns, so the
 * checks can follow directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "kit/NotificationCenter.h"
#include "support/TempHome.h"

namespace {

class NotificationCenterTest : public testsupport::KitTest {};

struct Listener {
  kit::LifeGuard guard;
  std::vector<std::string> seen;
};

TEST_F(NotificationCenterTest, DeliversNameObjectAndUserInfoToObserversOfThatName) {
  kit::NotificationCenter center;
  Listener a, b;
  center.addObserver(a.guard, "ListChangeFromDetail", [&](const kit::Notification& n) {
    const int* object = n.objectAs<int>();
    const std::string* type = n.info<std::string>("type");
    // -1 and ? stand for an absent object or entry, so a lost 7 or pic shows up in the compared
    // text.
    a.seen.push_back(n.name + ":" + std::to_string(object ? *object : -1) + ":" + (type ? *type : "?"));
  });
  center.addObserver(b.guard, "MyCollectChange", [&](const kit::Notification& n) { b.seen.push_back(n.name); });
  center.post("ListChangeFromDetail", 7, {{"type", std::string("pic")}});
  EXPECT_EQ(a.seen, std::vector<std::string>{"ListChangeFromDetail:7:pic"});
  EXPECT_TRUE(b.seen.empty());
}

TEST_F(NotificationCenterTest, RemovedAndDeadObserversHearNothing) {
  kit::NotificationCenter center;
  auto gone = std::make_unique<Listener>();
  Listener removed, kept;
  int goneCalls = 0;
  // The counter lives outside the listener, so a wrong call after the listener is gone is counted
  // instead of touching freed memory.
  center.addObserver(gone->guard, "N", [&](const kit::Notification&) { ++goneCalls; });
  const auto id =
      center.addObserver(removed.guard, "N", [&](const kit::Notification& n) { removed.seen.push_back(n.name); });
  center.addObserver(kept.guard, "N", [&](const kit::Notification& n) { kept.seen.push_back(n.name); });
  center.addObserver(kept.guard, "Other", [&](const kit::Notification& n) { kept.seen.push_back(n.name); });
  gone.reset();
  center.removeObserver(id);
  center.post("N");
  EXPECT_EQ(goneCalls, 0);
  EXPECT_TRUE(removed.seen.empty());
  EXPECT_EQ(kept.seen.size(), 1u);
  // Removing by guard takes both of kept's observers, N and Other, so neither of the next two
  // posts may add to the 1 already seen.
  center.removeObservers(kept.guard);
  center.post("N");
  center.post("Other");
  EXPECT_EQ(kept.seen.size(), 1u);
  EXPECT_EQ(center.observerCount("N"), 0u);
}

TEST_F(NotificationCenterTest, DeliveryIsOnThePostingThreadAndObserversMayChangeTheCenter) {
  kit::NotificationCenter center;
  Listener listener;
  std::thread::id deliveredOn;
  center.addObserver(listener.guard, "StepImageDownloaded", [&](const kit::Notification&) {
    deliveredOn = std::this_thread::get_id();
    center.removeObservers(listener.guard);  // from inside a delivery
  });
  std::thread::id poster;
  // The join makes both ids written on that thread visible here without a lock. Had the handler
  // not run, deliveredOn would still be the id of no thread and differ from poster.
  std::thread([&] {
    poster = std::this_thread::get_id();
    center.post("StepImageDownloaded");
  }).join();
  EXPECT_EQ(deliveredOn, poster);
  EXPECT_EQ(center.observerCount("StepImageDownloaded"), 0u);
}

}  // namespace
