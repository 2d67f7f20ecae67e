// A service may fill a record's text fields to their last byte: every fill
// is followed by one of these, which forces a NUL into the last byte of
// each text field before the text is drawn or formatted.
#pragma once
#include <cstring>
#include <string>

#include "launcher/launcher_netplay_table.h"

// Copies `src` into a record's field, cut to fit, always terminated.
template <size_t N>
inline void np_set_text(char (&dst)[N], const char *src) {
  const size_t n = src ? strnlen(src, N - 1) : 0;
  if (n) memmove(dst, src, n);
  dst[n] = 0;
}
template <size_t N>
inline void np_set_text(char (&dst)[N], const std::string &src) {
  np_set_text(dst, src.c_str());
}

template <size_t N>
inline void np_cut(char (&field)[N]) {
  field[N - 1] = 0;
}

inline void np_terminate(RecompNetplayLobby *r) {
  np_cut(r->id);
  np_cut(r->name);
  np_cut(r->country);
}
inline void np_terminate(RecompNetplayMember *r) {
  np_cut(r->name);
  np_cut(r->account_id);
  np_cut(r->country);
  np_cut(r->missing_file_list);
}
inline void np_terminate(RecompNetplayOnlinePlayer *r) {
  np_cut(r->name);
  np_cut(r->account_id);
  np_cut(r->country);
  np_cut(r->location);
}
inline void np_terminate(RecompNetplayChatMessage *r) {
  np_cut(r->sender);
  np_cut(r->message_id);
  np_cut(r->sender_account);
  np_cut(r->text);
}
inline void np_terminate(RecompNetplayModPlanRow *r) {
  np_cut(r->id);
  np_cut(r->version);
  np_cut(r->name);
  np_cut(r->status);
  np_cut(r->host_runs);
  np_cut(r->features);
}
inline void np_terminate(RecompNetplayQueue *r) {
  np_cut(r->id);
  np_cut(r->label);
  np_cut(r->description);
  np_cut(r->release);
}
inline void np_terminate(RecompNetplayOffer *r) {
  np_cut(r->name);
  np_cut(r->handle);
  np_cut(r->country);
  np_cut(r->queue);
}
inline void np_terminate(RecompNetplayAddress *r) {
  np_cut(r->address);
  np_cut(r->label);
}
