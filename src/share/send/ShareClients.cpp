/*
 * Keeps the process's one ShareClients, built on the first call to shared().
 */
#include "share/send/ShareClients.h"

ShareClients& ShareClients::shared() {
  static ShareClients clients;
  return clients;
}
