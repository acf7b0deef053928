#include <gtest/gtest.h>

#include "kit/Image.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "support/TempHome.h"

namespace {

class ImageTest : public testsupport::KitTest {};

// A 2 x 1 GIF (red, blue), written by hand: Qt reads GIF but does not write it.
const unsigned char kTinyGif[] = {
    'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,            // header, 2-entry global palette
    0xFF, 0, 0, 0, 0, 0xFF,                                          // palette: red, blue
    0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                                  // image descriptor 2 x 1
    2, 2, 0x44, 0x0A, 0,                                              // LZW min size 2; codes: clear,0,1,end
    0x3B};

TEST_F(ImageTest, DecodesPngJpegAndGifAndEncodesBack) {
    auto gif = kit::Image::decode(std::string_view(reinterpret_cast<const char*>(kTinyGif), sizeof kTinyGif));
    ASSERT_TRUE(gif) << gif.error().describe();
    EXPECT_EQ(gif->width(), 2);
    EXPECT_EQ(gif->height(), 1);

    const kit::Image big = gif->scaled(40, 30);
    auto png = big.encodePng();
    auto jpeg = big.encodeJpeg(90);
    ASSERT_TRUE(png && jpeg);
    EXPECT_EQ(png->substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFF);
    for (const std::string* bytes : {&*png, &*jpeg}) {
        auto back = kit::Image::decode(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width(), 40);
        EXPECT_EQ(back->height(), 30);
    }
    const kit::Image corner = big.cropped(30, 20, 50, 50);  // clipped to the picture
    EXPECT_EQ(corner.width(), 10);
    EXPECT_EQ(corner.height(), 10);
}

TEST_F(ImageTest, BadPictureDataIsAnErrorNotACrash) {
    std::string truncatedPng = *kit::Image(*kit::Image::decode(std::string_view(
                                              reinterpret_cast<const char*>(kTinyGif), sizeof kTinyGif)))
                                    .scaled(16, 16)
                                    .encodePng();
    truncatedPng.resize(truncatedPng.size() / 2);
    for (const std::string& bad : {std::string(), std::string("<html>not a picture</html>"), truncatedPng,
                                   std::string("GIF89a\x02\x00", 8)}) {
        auto image = kit::Image::decode(bad);
        EXPECT_FALSE(image);
        if (!image) {
            EXPECT_EQ(image.error().code, kit::ErrorCode::Parse);
        }
    }
    EXPECT_FALSE(kit::Image().encodePng());
    EXPECT_TRUE(kit::Image().scaled(10, 10).isNull());
    EXPECT_FALSE(kit::Image::named("no-such-picture.png"));
}

class ReachabilityTest : public testsupport::KitTest {};

TEST_F(ReachabilityTest, TheSettingDecidesAndChangesAreAnnounced) {
    kit::Reachability& reach = kit::Reachability::shared();
    EXPECT_EQ(reach.currentStatus(), kit::ReachableViaWiFi);
    kit::Settings::setOverride("network.kind", "wwan");
    EXPECT_EQ(reach.currentStatus(), kit::ReachableViaWWAN);
    kit::Settings::setOverride("network.kind", "none");
    EXPECT_EQ(reach.currentStatus(), kit::NotReachable);

    kit::LifeGuard guard;
    std::vector<int> announced;
    kit::NotificationCenter::defaultCenter().addObserver(
        guard, kit::kReachabilityChangedNotification, [&](const kit::Notification& n) {
            auto* sender = n.objectAs<kit::Reachability*>();
            announced.push_back(sender ? (*sender)->currentStatus() : -1);
        });
    reach.refresh();  // none -> none: nothing to say
    kit::Settings::setOverride("network.kind", "wifi");
    reach.refresh();
    reach.refresh();
    EXPECT_EQ(announced, std::vector<int>{kit::ReachableViaWiFi});
}

}  // namespace
