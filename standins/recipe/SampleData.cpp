/*
 * Builds the sample recipes, authors, keywords and topics from constant tables, once, on the first
 * call of sampleData(). Each dish row passes through makeRecipe(), which derives everything the
 * row lacks from its position, so ids, dates, authors and steps come out the same in every run.
 * Inserting or moving a row therefore changes the ids and picture names of the rows after it.
 * pictureManifest() walks the finished records, so the pictures it lists carry the names the
 * recipes and authors refer to.
 */
#include "recipe/SampleData.h"

#include <cstdio>

namespace standins::recipe {
namespace {

// One table row per dish. The ingredients stay packed in one string until splitIngredients() takes
// them apart, and at least one is required because makeRecipe() takes a remainder by their count.
struct DishRow {
  const char* name;
  const char* category;
  const char* ingredients;  // "name:amount|name:amount|..."
  const char* brief;
};

// Seven categories of nine dishes each (the eighth title, "全部", is all of them).
constexpr DishRow kDishes[] = {
    {"老火莲藕排骨汤", "煲汤类", "排骨:500克|莲藕:2节|姜:3片|盐:适量", "粉糯的莲藕配上排骨，慢火熬出一锅清甜。"},
    {"玉米胡萝卜猪骨汤", "煲汤类", "猪骨:600克|玉米:1根|胡萝卜:1根|蜜枣:2颗", "色泽金黄，味道清甜的家常汤。"},
    {"冬瓜薏米老鸭汤", "煲汤类", "老鸭:半只|冬瓜:500克|薏米:50克|陈皮:1小块", "夏天消暑的一锅好汤。"},
    {"番茄豆腐蛋花汤", "煲汤类", "番茄:2个|嫩豆腐:1盒|鸡蛋:2个|葱花:少许", "十分钟就能上桌的酸甜汤。"},
    {"山药枸杞鸡汤", "煲汤类", "三黄鸡:半只|山药:300克|枸杞:10克|红枣:5颗", "滋补暖身，汤色清亮。"},
    {"花生猪脚汤", "煲汤类", "猪脚:2只|花生:100克|黄豆:50克|姜:3片", "软糯胶质满满。"},
    {"紫菜虾皮汤", "煲汤类", "紫菜:10克|虾皮:15克|鸡蛋:1个|香油:几滴", "鲜味十足的快手汤。"},
    {"青木瓜鱼尾汤", "煲汤类", "鲩鱼尾:1条|青木瓜:1个|花生:50克|姜:2片", "奶白色的鱼汤，清润可口。"},
    {"酸萝卜老鸭汤", "煲汤类", "老鸭:半只|酸萝卜:300克|姜:1块|花椒:少许", "酸香开胃，鸭肉软烂。"},

    {"宫保鸡丁", "家禽类", "鸡胸肉:300克|花生米:50克|干辣椒:8个|葱:2根", "糊辣荔枝味，下饭一绝。"},
    {"可乐鸡翅", "家禽类", "鸡翅中:10个|可乐:1罐|姜:3片|生抽:2勺", "孩子最爱的甜咸口味。"},
    {"三杯鸡", "家禽类", "鸡腿:3只|九层塔:1把|米酒:1杯|麻油:1杯", "一杯酒一杯油一杯酱油。"},
    {"白切鸡", "家禽类", "三黄鸡:1只|姜:1块|葱:3根|花生油:2勺", "皮爽肉滑，蘸姜葱汁。"},
    {"黄焖鸡", "家禽类", "鸡腿:4只|香菇:6朵|青椒:1个|黄豆酱:1勺", "汤汁浓郁，拌饭刚好。"},
    {"啤酒鸭", "家禽类", "鸭肉:半只|啤酒:1瓶|干辣椒:5个|八角:2个", "啤酒去腥，鸭肉酥香。"},
    {"辣子鸡", "家禽类", "鸡腿:3只|干辣椒:50克|花椒:10克|芝麻:少许", "在辣椒里找鸡的乐趣。"},
    {"香菇滑鸡", "家禽类", "鸡腿:2只|干香菇:8朵|姜:3片|蚝油:1勺", "蒸出来的嫩滑。"},
    {"盐焗鸡翅", "家禽类", "鸡翅:8个|盐焗鸡粉:1包|姜:2片|锡纸:1张", "电饭锅就能做的盐焗味。"},

    {"红烧肉", "肉类", "五花肉:500克|冰糖:30克|生抽:2勺|老抽:1勺", "肥而不腻，入口即化。"},
    {"糖醋里脊", "肉类", "里脊肉:300克|番茄酱:3勺|白醋:2勺|淀粉:适量", "外酥里嫩，酸甜适口。"},
    {"回锅肉", "肉类", "五花肉:400克|青蒜:3根|豆瓣酱:1勺|甜面酱:半勺", "川菜之首，油亮下饭。"},
    {"鱼香肉丝", "肉类", "猪里脊:250克|木耳:50克|胡萝卜:半根|泡椒:5个", "不见鱼却有鱼香。"},
    {"孜然羊肉", "肉类", "羊腿肉:400克|孜然:2勺|洋葱:1个|香菜:1把", "浓郁的西北风味。"},
    {"土豆炖牛肉", "肉类", "牛腩:500克|土豆:2个|胡萝卜:1根|番茄:1个", "冬日里的一锅暖意。"},
    {"京酱肉丝", "肉类", "猪里脊:300克|甜面酱:2勺|大葱:2根|豆腐皮:4张", "卷在豆皮里吃最香。"},
    {"梅菜扣肉", "肉类", "五花肉:600克|梅干菜:100克|冰糖:20克|八角:2个", "咸香回甘的客家菜。"},
    {"黑椒牛柳", "肉类", "牛里脊:300克|黑胡椒:1勺|洋葱:半个|彩椒:1个", "嫩滑多汁，黑椒浓香。"},

    {"清蒸鲈鱼", "海鲜类", "鲈鱼:1条|葱:3根|姜:1块|蒸鱼豉油:3勺", "最能吃出鱼的鲜。"},
    {"油焖大虾", "海鲜类", "大虾:500克|葱:2根|番茄酱:2勺|白糖:1勺", "红亮诱人，虾头的油最香。"},
    {"蒜蓉粉丝蒸扇贝", "海鲜类", "扇贝:8个|粉丝:1把|大蒜:1头|小米椒:2个", "宴客必备的一道。"},
    {"香辣蟹", "海鲜类", "梭子蟹:3只|干辣椒:20克|花椒:10克|年糕:200克", "鲜辣过瘾。"},
    {"葱姜炒花甲", "海鲜类", "花甲:500克|葱:2根|姜:1块|料酒:1勺", "开口即熟，鲜甜多汁。"},
    {"红烧带鱼", "海鲜类", "带鱼:500克|姜:3片|醋:1勺|白糖:1勺", "外焦里嫩的家常做法。"},
    {"白灼虾", "海鲜类", "基围虾:400克|姜:3片|葱:2根|生抽:2勺", "原汁原味，蘸料是灵魂。"},
    {"椒盐皮皮虾", "海鲜类", "皮皮虾:500克|椒盐:1勺|大蒜:半头|青红椒:各1个", "酥香入味，停不下来。"},
    {"酸菜鱼", "海鲜类", "草鱼:1条|酸菜:300克|泡椒:10个|蛋清:1个", "酸辣鲜香，鱼片嫩滑。"},

    {"芒果班戟", "甜点类", "芒果:2个|淡奶油:200毫升|低筋面粉:60克|鸡蛋:2个", "薄皮裹着奶油和芒果。"},
    {"双皮奶", "甜点类", "全脂牛奶:500毫升|鸡蛋清:2个|白糖:30克|红豆:适量", "顺德的经典甜品。"},
    {"红豆沙", "甜点类", "红豆:200克|冰糖:50克|陈皮:1小块|水:1升", "绵密香甜的糖水。"},
    {"杨枝甘露", "甜点类", "芒果:2个|西柚:半个|西米:50克|椰浆:200毫升", "果香与椰香的搭配。"},
    {"戚风蛋糕", "甜点类", "鸡蛋:5个|低筋面粉:85克|细砂糖:70克|牛奶:60毫升", "轻盈湿润的基础蛋糕。"},
    {"蛋挞", "甜点类", "蛋挞皮:12个|淡奶油:150毫升|牛奶:100毫升|蛋黄:3个", "外酥里嫩，奶香浓郁。"},
    {"银耳莲子羹", "甜点类", "银耳:1朵|莲子:30克|冰糖:40克|枸杞:10粒", "慢炖出胶的滋润糖水。"},
    {"南瓜饼", "甜点类", "南瓜:300克|糯米粉:200克|白糖:30克|豆沙:100克", "软糯香甜。"},
    {"酸奶水果杯", "甜点类", "酸奶:300克|草莓:6个|香蕉:1根|燕麦:30克", "五分钟的健康甜点。"},

    {"扬州炒饭", "主食类", "米饭:2碗|鸡蛋:2个|虾仁:50克|火腿:50克", "粒粒分明，色彩缤纷。"},
    {"葱油拌面", "主食类", "细面:200克|小葱:1把|生抽:2勺|老抽:1勺", "一碗葱香的上海味道。"},
    {"猪肉白菜饺子", "主食类", "饺子皮:40张|猪肉馅:300克|白菜:半棵|姜:1块", "过年的味道。"},
    {"番茄鸡蛋面", "主食类", "面条:200克|番茄:2个|鸡蛋:2个|葱花:少许", "最温暖的一碗面。"},
    {"腊肠煲仔饭", "主食类", "大米:1杯|广式腊肠:2根|青菜:2棵|酱油:2勺", "锅巴焦香。"},
    {"香煎葱油饼", "主食类", "面粉:300克|小葱:1把|猪油:2勺|盐:适量", "层层酥脆。"},
    {"炸酱面", "主食类", "手擀面:300克|五花肉丁:200克|黄酱:3勺|黄瓜:1根", "老北京的家常面。"},
    {"皮蛋瘦肉粥", "主食类", "大米:100克|皮蛋:2个|猪里脊:100克|姜丝:少许", "绵滑鲜香的广式粥。"},
    {"鲜肉小笼包", "主食类", "面粉:300克|猪肉馅:250克|皮冻:100克|酵母:3克", "一咬一口汤。"},

    {"地三鲜", "蔬菜瓜果类", "土豆:1个|茄子:1个|青椒:2个|大蒜:3瓣", "东北的家常下饭菜。"},
    {"蒜蓉西兰花", "蔬菜瓜果类", "西兰花:1棵|大蒜:5瓣|盐:适量|蚝油:1勺", "清爽脆嫩。"},
    {"干煸四季豆", "蔬菜瓜果类", "四季豆:400克|肉末:50克|干辣椒:5个|芽菜:1勺", "干香入味。"},
    {"手撕包菜", "蔬菜瓜果类", "包菜:半个|干辣椒:6个|花椒:少许|醋:1勺", "酸辣脆爽。"},
    {"麻婆豆腐", "蔬菜瓜果类", "嫩豆腐:1块|牛肉末:80克|郫县豆瓣:1勺|花椒粉:少许", "麻辣烫香酥嫩。"},
    {"清炒山药", "蔬菜瓜果类", "山药:1根|木耳:30克|胡萝卜:半根|葱:1根", "脆爽清淡。"},
    {"凉拌黄瓜", "蔬菜瓜果类", "黄瓜:2根|大蒜:4瓣|醋:2勺|辣椒油:1勺", "夏天的开胃小菜。"},
    {"鱼香茄子", "蔬菜瓜果类", "长茄子:2根|肉末:80克|泡椒:4个|葱姜蒜:适量", "软糯入味。"},
    {"上汤娃娃菜", "蔬菜瓜果类", "娃娃菜:2棵|皮蛋:1个|火腿:30克|高汤:1碗", "清鲜的汤汁浸着嫩菜。"},
    {"拔丝地瓜", "蔬菜瓜果类", "红薯:2个|白糖:80克|芝麻:少许|油:适量", "拉出长长的糖丝。"},
};

// makeRecipe() picks an author with index % 6, so that divisor must follow the number of entries.
// The ids must be numeric, since pictureManifest() converts them with std::stoi.
const Author kAuthors[] = {
    {"1001", "王大厨", "user_1001.jpg", true, "广州", "粤菜", "酒店行政总厨",
     "从业二十年，最爱老火靓汤和清蒸海鲜，相信好食材只需要简单的做法。"},
    {"1002", "李师傅", "user_1002.jpg", true, "成都", "川菜", "川菜馆主厨",
     "麻辣鲜香是川菜的魂，教你在家做出馆子的味道。"},
    {"1003", "陈小厨", "user_1003.jpg", true, "上海", "西点", "烘焙工作室主理人", "喜欢把简单的食材变成好看的甜点。"},
    {"1004", "阿美的厨房", "user_1004.jpg", false, "北京", "家常菜", "上班族", "下班后半小时搞定两菜一汤。"},
    {"1005", "吃货小张", "user_1005.jpg", false, "杭州", "面食", "学生", "一个人的厨房也要认真吃饭。"},
    {"1006", "周妈妈", "user_1006.jpg", false, "长沙", "湘菜", "全职妈妈", "给家人做饭是最幸福的事。"},
};

// Patterns for format1(), in cooking order, each with at most one %s. The last one, index 7,
// serves the dish and has no placeholder; the surplus argument is simply ignored by snprintf.
const char* kStepTemplates[] = {
    "将%s洗净，沥干水分备用。",
    "%s切成适口的块或片，配料准备好。",
    "锅中加水烧开，放入%s焯水，捞出过凉。",
    "热锅凉油，下葱姜爆香，再放入%s翻炒。",
    "加入调味料和%s，翻炒均匀。",
    "转小火慢慢炖煮，让%s充分入味。",
    "大火收汁，放入%s点缀。",
    "关火出锅装盘，趁热享用。",
};

// The count of five is repeated as a divisor in makeRecipe().
const char* kTips[] = {
    "火候是关键，小火慢炖味道更好。", "食材提前处理好，下锅时才不会手忙脚乱。", "调味可以根据个人口味增减。",
    "用砂锅做味道会更醇厚。",         "吃不完的放冰箱冷藏，第二天尽快吃完。",
};

// The final return serves "蔬菜瓜果类" and would also catch a misspelt or new category.
const char* categoryEffect(const std::string& category) {
  if (category == "煲汤类") return "滋补养生";
  if (category == "家禽类") return "增强体力";
  if (category == "肉类") return "补铁补血";
  if (category == "海鲜类") return "高蛋白低脂";
  if (category == "甜点类") return "愉悦心情";
  if (category == "主食类") return "补充能量";
  return "清热解毒";
}

// Splits at '|' and keeps the amounts, so "姜:3片|盐:适量" gives "姜:3片" and "盐:适量". A trailing '|' adds
// nothing, but two in a row produce an empty entry.
std::vector<std::string> splitIngredients(const char* text) {
  std::vector<std::string> out;
  std::string current;
  for (const char* p = text; *p; ++p) {
    if (*p == '|') {
      out.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// "排骨:500克" gives "排骨". Without a colon, find() returns npos and the whole entry is kept.
std::string ingredientName(const std::string& entry) { return entry.substr(0, entry.find(':')); }

// The pattern is used as a printf format, so it must come from the fixed templates. Results longer
// than 511 bytes are cut off.
std::string format1(const char* pattern, const std::string& value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, value.c_str());
  return buffer;
}

// Derives a full recipe from the row and its 0-based index. "红烧肉" has index 18: id "cb10019",
// author "1001", added "2013-07-19 14:06:00", 10 minutes, three steps, recommended. Author, make
// time and step count all depend on index % 6, so recipes by one author share the same time and
// number of steps.
Recipe makeRecipe(const DishRow& row, int index) {
  Recipe r;
  char id[16];
  std::snprintf(id, sizeof id, "cb%d", 10001 + index);
  r.id = id;
  r.name = row.name;
  r.brief = row.brief;
  r.category = row.category;
  r.authorId = kAuthors[index % 6].id;
  char added[32];
  // Days stop at 28, which keeps the date valid in every month; hours run from 08 to 19.
  std::snprintf(added, sizeof added, "2013-%02d-%02d %02d:%02d:00", 1 + index % 12, 1 + index % 28, 8 + index % 12,
                (index * 7) % 60);
  r.addTime = added;
  r.makeTime = std::to_string(10 + (index % 6) * 10) + "分钟";
  r.middlePicture = r.id + "_m.jpg";
  r.smallPicture = r.id + "_s.jpg";
  r.ingredients = splitIngredients(row.ingredients);
  // An offset of 2 modulo 5 is never 0, so the two tips always differ.
  r.tips = {kTips[index % 5], kTips[(index + 2) % 5]};
  r.tipsLinkToPage = index % 4 == 2;  // one recipe in four: the first meat dish among them
  r.effects = {categoryEffect(r.category), index % 2 ? "开胃" : "健脾"};
  const int stepCount = 3 + index % 6;  // 3 to 8 steps
  for (int s = 0; s < stepCount; ++s) {
    // Spread the templates over the count so that the last step always serves the dish.
    const int templateIndex = s == stepCount - 1 ? 7 : (s * 7) / stepCount;
    // Ingredients are taken in turn and start over when the steps outnumber them: with four
    // ingredients, the fifth step names the first again. With three steps the template indexes are
    // 0, 2 and 7. With eight, the first two steps both use template 0, but with different
    // ingredients.
    const std::string ingredient = ingredientName(r.ingredients[static_cast<size_t>(s) % r.ingredients.size()]);
    r.steps.push_back(Step{s + 1, format1(kStepTemplates[templateIndex], ingredient),
                           r.id + "_step" + std::to_string(s + 1) + ".jpg"});
  }
  r.recommended = index % 3 == 0;
  return r;
}

// Recipes keep the table's order, and the running index fixes each one's id.
SampleData build() {
  SampleData data;
  int index = 0;
  for (const DishRow& row : kDishes) data.recipes.push_back(makeRecipe(row, index++));
  for (const Author& author : kAuthors) data.authors.push_back(author);
  data.hotKeywords = {"红烧肉", "排骨", "鸡翅", "豆腐", "土豆", "茄子", "虾", "蛋糕", "面条", "鱼", "南瓜", "汤"};
  data.topics = {{"家常菜", "简单易做的日常菜"}, {"快手菜", "十五分钟上桌"}, {"下饭菜", "多吃两碗饭"},
                 {"老火汤", "慢火细熬的广式汤"}, {"烘焙", "在家做甜点"},     {"减脂餐", "好吃不胖"}};
  return data;
}

}  // namespace

// Works on a copy because the link depends on the host of the request, while the recipe is shared
// by all replies. For "cb10019" the added tip ends in "/book/cb10019.html" after the site.
std::vector<std::string> tipsOf(const Recipe& recipe, const std::string& site) {
  std::vector<std::string> tips = recipe.tips;
  if (recipe.tipsLinkToPage) tips.push_back("这道菜的图文做法见 " + site + "/book/" + recipe.id + ".html");
  return tips;
}

// A linear search that returns null for an unknown id. The pointer refers into `authors`, so it is
// valid only while that vector is unchanged.
const Author* SampleData::author(const std::string& id) const {
  for (const Author& a : authors)
    if (a.id == id) return &a;
  return nullptr;
}

const std::vector<std::string>& categories() {
  static const std::vector<std::string> kCategories = {"全部",   "煲汤类", "家禽类", "肉类",
                                                       "海鲜类", "甜点类", "主食类", "蔬菜瓜果类"};
  return kCategories;
}

// The static is initialised once, even when several threads make the first call together. It is
// const and lives until the program exits, so callers may keep references into it.
const SampleData& sampleData() {
  static const SampleData data = build();
  return data;
}

// Lists each recipe's middle, small and step pictures, then the author icons.
std::vector<PictureSpec> pictureManifest(const SampleData& data) {
  std::vector<PictureSpec> pictures;
  int hue = 0;
  for (const Recipe& r : data.recipes) {
    // 47 shares no factor with 360, so the hue repeats only after 360 recipes. The first recipe
    // gets 47, the second 94, and the eighth wraps from 376 to 16. Steps shift by 9 per order
    // number, which gives the first recipe's first step 56.
    hue = (hue + 47) % 360;
    // The home screen lays the author's strip over the bottom of the middle picture, and the
    // recipe's name beside it: that picture carries no caption of its own.
    pictures.push_back({r.middlePicture, 320, 240, hue, ""});
    pictures.push_back({r.smallPicture, 150, 112, hue, r.name});
    for (const Step& step : r.steps)
      pictures.push_back({step.picture, 280, 210, (hue + step.order * 9) % 360, "步骤" + std::to_string(step.order)});
  }
  // The hue comes from the id itself, so it does not depend on the author's position: 1001 * 53 =
  // 53053, which leaves 133.
  for (const Author& a : data.authors) pictures.push_back({a.icon, 100, 100, (std::stoi(a.id) * 53) % 360, a.nickname});
  return pictures;
}

}  // namespace standins::recipe
