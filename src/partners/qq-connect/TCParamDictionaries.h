/*
 * Builds the parameter classes from two macros, whose setters store a value twice: in a typed
 * field that the getter reads, and in the base dictionary under the request key. Text goes through
 * put and pictures through setImage. The two copies agree only while changes go through these
 * setters, because the base's setObject, removeObjectForKey and setDictionary alter the dictionary
 * alone.
 */
#pragma once
// The typed parameter sets of the Open API calls: one class per call, each setter writing the
// service's request key. Setting none changes nothing; there is no way to remove a parameter
// through a setter. Nothing is checked here: the facade checks what it needs.

#include <memory>
#include <optional>
#include <string>

#include "kit/Image.h"
#include "partners/qq-connect/TCMutableDictionary.h"

// A text parameter: the field `param<Name>`, its getter and its setter.
#define TC_TEXT_PARAM(Name, key)                                                                        \
 public:                                                                                                \
  void setParam##Name(std::optional<std::string> value) { put(key, param##Name##_, std::move(value)); } \
  const std::optional<std::string>& param##Name() const { return param##Name##_; }                      \
                                                                                                        \
 private:                                                                                               \
  std::optional<std::string> param##Name##_;

// A picture parameter (sent as JPEG in a multipart body).
#define TC_IMAGE_PARAM(Name, key)                                                         \
 public:                                                                                  \
  void setParam##Name(std::shared_ptr<const kit::Image> value) {                          \
    if (value) setImage(key, param##Name##_, std::move(value));                           \
  }                                                                                       \
  const std::shared_ptr<const kit::Image>& param##Name() const { return param##Name##_; } \
                                                                                          \
 private:                                                                                 \
  std::shared_ptr<const kit::Image> param##Name##_;

// Adds the picture counterpart of the base's put, which TC_IMAGE_PARAM needs; a class using that
// macro must derive from here.
class TCParamSet : public TCMutableDictionary {
 protected:
  // Expects a picture, since the macro's setter has already turned null away. The field takes its
  // copy before value is moved into the dictionary; the other order could leave the field empty.
  void setImage(const char* key, std::shared_ptr<const kit::Image>& field, std::shared_ptr<const kit::Image> value) {
    field = value;
    setObject(TencentParamValue(std::move(value)), key);
  }
};

class TCAddTopicDic : public TCParamSet {
  // The macro pastes the name into three members: Con gives setParamCon, paramCon and paramCon_,
  // and setParamCon("hi") also stores "hi" under "con". It ends in a private section, so whatever
  // follows the last macro needs its own "public:".
  TC_TEXT_PARAM(Richtype, "richtype")
  TC_TEXT_PARAM(Richval, "richval")
  TC_TEXT_PARAM(Con, "con")
  TC_TEXT_PARAM(Lbs_nm, "lbs_nm")
  TC_TEXT_PARAM(Lbs_x, "lbs_x")
  TC_TEXT_PARAM(Lbs_y, "lbs_y")
  TC_TEXT_PARAM(ThirdSource, "third_source")
 public:
  // Returns a new, empty set by value. The name hides the base's dictionary() accessor, so code
  // that wants the stored parameters must go through a TCMutableDictionary reference.
  static TCAddTopicDic dictionary() { return {}; }
};

class TCAddOneBlogDic : public TCParamSet {
  TC_TEXT_PARAM(Title, "title")
  TC_TEXT_PARAM(Content, "content")
 public:
  static TCAddOneBlogDic dictionary() { return {}; }
};

class TCAddAlbumDic : public TCParamSet {
  TC_TEXT_PARAM(Albumname, "albumname")
  TC_TEXT_PARAM(Albumdesc, "albumdesc")
  TC_TEXT_PARAM(Priv, "priv")
  TC_TEXT_PARAM(Question, "question")
  TC_TEXT_PARAM(Answer, "answer")
 public:
  static TCAddAlbumDic dictionary() { return {}; }
};

// Mixes text with a picture. textForKey gives none for "picture" even when it is set, so its
// presence has to be checked with objectForKey or paramPicture.
class TCUploadPicDic : public TCParamSet {
  TC_TEXT_PARAM(Photodesc, "photodesc")
  TC_TEXT_PARAM(Title, "title")
  TC_TEXT_PARAM(Albumid, "albumid")
  TC_TEXT_PARAM(Mobile, "mobile")
  TC_TEXT_PARAM(X, "x")
  TC_TEXT_PARAM(Y, "y")
  TC_IMAGE_PARAM(Picture, "picture")
  TC_TEXT_PARAM(Needfeed, "needfeed")
  TC_TEXT_PARAM(Successnum, "successnum")
  TC_TEXT_PARAM(Picnum, "picnum")
 public:
  static TCUploadPicDic dictionary() { return {}; }
};

class TCAddShareDic : public TCParamSet {
  TC_TEXT_PARAM(Title, "title")
  TC_TEXT_PARAM(Url, "url")
  TC_TEXT_PARAM(Comment, "comment")
  TC_TEXT_PARAM(Summary, "summary")
  TC_TEXT_PARAM(Images, "images")
  TC_TEXT_PARAM(Type, "type")
  TC_TEXT_PARAM(Playurl, "playurl")
  TC_TEXT_PARAM(Site, "site")
  TC_TEXT_PARAM(Fromurl, "fromurl")
  TC_TEXT_PARAM(Nswb, "nswb")
 public:
  static TCAddShareDic dictionary() { return {}; }
};

class TCCheckPageFansDic : public TCParamSet {
  // The underscore stays in the member names, as in setParamPage_id, because the macro pastes the
  // name unchanged.
  TC_TEXT_PARAM(Page_id, "page_id")
 public:
  static TCCheckPageFansDic dictionary() { return {}; }
};

class TCSetUserHeadpic : public TCParamSet {
  // Member name and request key differ here: setParamImage writes "pic", so a lookup under "image"
  // finds nothing.
  TC_IMAGE_PARAM(Image, "pic")
  TC_TEXT_PARAM(FileName, "filename")
 public:
  static TCSetUserHeadpic dictionary() { return {}; }
};

// Counts are text as well: setParamReqnum takes "10", and a caller holding a number converts it
// first.
class TCMatchNickTipsDic : public TCParamSet {
  TC_TEXT_PARAM(Match, "match")
  TC_TEXT_PARAM(Reqnum, "reqnum")
 public:
  static TCMatchNickTipsDic dictionary() { return {}; }
};

class TCGetIntimateFriendsDic : public TCParamSet {
  TC_TEXT_PARAM(Reqnum, "reqnum")
 public:
  static TCGetIntimateFriendsDic dictionary() { return {}; }
};

class TCListPhotoDic : public TCParamSet {
  TC_TEXT_PARAM(Albumid, "albumid")
 public:
  static TCListPhotoDic dictionary() { return {}; }
};

class TCSendStoryDic : public TCParamSet {
  // Key spelling is independent of the member name: setParamShareUrl writes "shareurl", all in
  // lower case.
  TC_TEXT_PARAM(Title, "title")
  TC_TEXT_PARAM(Summary, "summary")
  TC_TEXT_PARAM(Description, "description")
  TC_TEXT_PARAM(Pics, "pics")
  TC_TEXT_PARAM(Act, "act")
  TC_TEXT_PARAM(ShareUrl, "shareurl")
 public:
  // A story starts with the button text "进入应用".
  static TCSendStoryDic dictionary() {
    // The preset goes through the setter so that field and dictionary both hold it. A later
    // setParamAct with a value replaces it, while setting none keeps it; a set made with the plain
    // constructor has no "act" at all.
    TCSendStoryDic set;
    set.setParamAct(std::string("进入应用"));
    return set;
  }
};

#undef TC_TEXT_PARAM
#undef TC_IMAGE_PARAM
