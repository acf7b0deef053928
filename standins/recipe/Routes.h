#pragma once
// Route registration, one function per service area (one file each).

namespace standins {
class HttpStandin;
}

namespace standins::recipe {

class RecipeService;

void addListRoutes(HttpStandin& server, RecipeService& service);        // recipe lists, categories
void addSearchRoutes(HttpStandin& server, RecipeService& service);      // tips, hot keywords, topics
void addUserRoutes(HttpStandin& server, RecipeService& service);        // author records
void addUpdateRoutes(HttpStandin& server, RecipeService& service);      // update check, push token
void addStatisticsRoutes(HttpStandin& server, RecipeService& service);  // statistics uploads
void addPictureRoutes(HttpStandin& server, RecipeService& service);     // pictures the replies name
void addPageRoutes(HttpStandin& server, RecipeService& service);        // the recipe web site's pages
void addStoreRoutes(HttpStandin& server, RecipeService& service);       // the store's review and download pages
void addCommunityRoutes(HttpStandin& server, RecipeService& service);   // community sign-up, microblog
void addFollowRoutes(HttpStandin& server, RecipeService& service);      // community follow list, avatars
void addSpeechPageRoutes(HttpStandin& server, RecipeService& service);  // speech help and advert pages

}  // namespace standins::recipe
