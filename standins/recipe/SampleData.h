#pragma once
// The recipe stand-in's own sample data: recipes over the eight categories and six authors, in
// Chinese, built from tables in code so that every run serves the same set. Pictures are named here
// and drawn at build time by the picture generator (see PictureManifest).

#include <string>
#include <vector>

namespace standins::recipe {

struct Step {
  int order = 0;
  std::string detail;
  std::string picture;  // file name under the data folder's pics/
};

struct Recipe {
  std::string id;  // "cb10001"...
  std::string name;
  std::string brief;
  std::string category;  // one of categories() except "全部"
  std::string authorId;
  std::string addTime;        // "2013-05-12 10:20:00"
  std::string makeTime;       // "30分钟"
  std::string middlePicture;  // file names under pics/
  std::string smallPicture;
  std::vector<std::string> ingredients;  // "name:amount"
  std::vector<std::string> tips;
  // A few recipes' tips end with a link to the recipe's page on the site ("/book/<id>.html"),
  // served by the stand-in on the host the client asked: the in-app web page opens from it.
  bool tipsLinkToPage = false;
  std::vector<std::string> effects;
  std::vector<Step> steps;
  bool recommended = false;
};

struct Author {
  std::string id;
  std::string nickname;
  std::string icon;  // file name under pics/
  bool chef = false;
  std::string city;
  std::string expert;
  std::string job;
  std::string description;
};

struct Topic {
  std::string keyword;
  std::string intro;
};

struct SampleData {
  std::vector<Recipe> recipes;
  std::vector<Author> authors;
  std::vector<std::string> hotKeywords;
  std::vector<Topic> topics;

  const Author* author(const std::string& id) const;
};

// A recipe's tips as its reply names them, `site` ("http://127.0.0.1:PORT") the stand-in's own.
std::vector<std::string> tipsOf(const Recipe& recipe, const std::string& site);

// The eight category titles in menu order; the first, "全部", stands for every recipe.
const std::vector<std::string>& categories();
const SampleData& sampleData();

// One picture the generator draws: file name, size, a colour seed and a short caption.
struct PictureSpec {
  std::string file;
  int width = 0;
  int height = 0;
  int hue = 0;  // 0..359
  std::string caption;
};
std::vector<PictureSpec> pictureManifest(const SampleData& data);

}  // namespace standins::recipe
