/*
 * One shared instance, built by the first call to shared().
 */
#include "share/AccountHooks.h"

AccountHooks& AccountHooks::shared() {
  static AccountHooks hooks;
  return hooks;
}
