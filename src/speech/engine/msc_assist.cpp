// Server selection. (The worker comes next; until then no worker runs and no server is known.)
#include "speech/engine/msc_assist.h"

int msc_assist_start(mast_set_best_server, common_conf *, msc_param_item *const *, int) { return 0; }
void msc_assist_stop() {}
void mast_wakeup() {}
void mast_resume() {}
int mast_get_next_best_svc(char *, size_t, int *) { return 0; }
void mast_report_invalid_svc(const char *, int) {}
int mast_server_unresolved(common_conf *) { return 1; }
