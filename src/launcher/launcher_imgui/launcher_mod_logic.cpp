// The mod screens' pieces that need no window: messages, search and order
// of the lists, links from mod data, the integer editor's rule, "Disable
// all" and the file prompts (which open pickers but draw nothing).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_imgui/launcher_mod_views.h"
#include "launcher/launcher_imgui/launcher_pick.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "runtime/rtl/text_helpers.h"

namespace {

std::string Lower(std::string s) {
  for (char &c : s)
    c = (char)tolower((unsigned char)c);
  return s;
}

bool Contains(const std::string &haystack, const char *query) {
  // Case-insensitive substring test; both sides are lowered byte by byte, so only ASCII letters
  // fold.
  return Lower(haystack).find(Lower(query)) != std::string::npos;
}

// A null model or one without a provider both give null, and every caller below checks for that.
const RecompLauncherCModProvider *Provider(const LauncherModel *m) { return m ? m->mod_provider : nullptr; }

}  // namespace

// [SECTION] Messages

void mod_set_message(LauncherModel *model, const char *text) {
  // A null text clears the message; a long one is cut to the buffer size.
  snprintf(model->mod_message, sizeof(model->mod_message), "%s", text ? text : "");
}

void mod_note_error(LauncherModel *model) {
  const RecompLauncherCModProvider *p = Provider(model);
  const char *text = p && p->error ? p->error(p->user_data) : nullptr;
  // The provider's error text is used when present and non-empty; otherwise a fixed fallback is
  // shown.
  mod_set_message(model, text && *text ? text : "The mod operation failed.");
}

// [SECTION] Links

bool mod_link_url_allowed(const char *url) {
  if (!url)
    return false;
  size_t skip = StringStartsWithNoCase(url, "https://") ? 8 : StringStartsWithNoCase(url, "http://") ? 7 : 0;
  return skip && url[skip] != '\0';
}

std::vector<ModAuthorPiece> mod_author_pieces(const char *author, const RecompLauncherCModAuthorLink *links,
                                              int link_count) {
  std::vector<ModAuthorPiece> out;
  // Adjacent plain runs are merged, so a refused link's name joins the text around it in one
  // piece.
  auto plain = [&out](const std::string &text) {
    if (text.empty())
      return;
    if (!out.empty() && out.back().url.empty())
      out.back().text += text;
    else
      out.push_back({text, ""});
  };
  const std::string text = author ? author : "";
  size_t at = 0;
  // Each round takes the earliest match from `at` among links with a name and url; on a tie the
  // earlier link wins. For "Ann and Bob" with a link for Bob, the pieces are "Ann and " and the
  // linked "Bob".
  while (at < text.size()) {
    size_t best = std::string::npos;
    int which = -1;
    for (int i = 0; links && i < link_count; i++) {
      const RecompLauncherCModAuthorLink &l = links[i];
      if (!l.name[0] || !l.url[0])
        continue;
      size_t pos = text.find(l.name, at);
      if (pos != std::string::npos && (best == std::string::npos || pos < best)) {
        best = pos;
        which = i;
      }
    }
    if (which < 0)
      break;
    const RecompLauncherCModAuthorLink &l = links[which];
    plain(text.substr(at, best - at));
    if (mod_link_url_allowed(l.url))
      out.push_back({l.name, l.url});
    else
      plain(l.name);
    at = best + strlen(l.name);
  }
  // Whatever follows the last match, or the whole text when nothing matched, ends as plain text.
  plain(text.substr(std::min(at, text.size())));
  return out;
}

// [SECTION] Search and order

bool mod_text_matches(const char *query, const RecompLauncherCModPackage &p) {
  if (!query || !*query)
    return true;
  // Fields are joined with spaces, so a query can match across the end of one field and the start
  // of the next.
  std::string hay = std::string(p.name) + " " + p.id + " " + p.author + " " + p.description;
  return Contains(hay, query);
}

bool mod_feature_matches(const char *query, const RecompLauncherCModFeature &f) {
  if (!query || !*query)
    return true;
  std::string hay = std::string(f.name) + " " + f.id + " " + f.group + " " + f.author + " " + f.description + " " +
                    f.package_name + " " + f.package_id + " " + f.status;
  // Stage 1 and 2 add a searchable word so those features can be found by their stage.
  if (f.stage == 1)
    hay += " EXPERIMENTAL";
  else if (f.stage == 2)
    hay += " DEVELOPER";
  return Contains(hay, query);
}

// Order is group, then name, then package id, then feature id, all by strcmp, so uppercase sorts
// before lowercase.
bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b) {
  if (int c = strcmp(a.feature.group, b.feature.group))
    return c < 0;
  if (int c = strcmp(a.feature.name, b.feature.name))
    return c < 0;
  if (int c = strcmp(a.feature.package_id, b.feature.package_id))
    return c < 0;
  return strcmp(a.feature.id, b.feature.id) < 0;
}

std::vector<ModFeatureListItem> mod_feature_list_build(LauncherModel *m, int *listed_out) {
  std::vector<ModFeatureListItem> items;
  const RecompLauncherCModProvider *p = Provider(m);
  int listed = 0;
  if (listed_out)
    *listed_out = 0;
  if (!p || !p->feature_count || !p->feature_get)
    return items;
  int n = p->feature_count(p->user_data);
  if (n < 1) {
    m->mod_selected_feature = 0;
    return items;
  }
  // A selection past the end is clamped to the last index before the scan.
  if (m->mod_selected_feature >= n)
    m->mod_selected_feature = n - 1;
  int first_listed = -1;
  bool selected_listed = false;
  for (int i = 0; i < n; i++) {
    ModFeatureListItem item;
    memset(&item, 0, sizeof(item));
    item.index = i;
    if (!p->feature_get(p->user_data, i, &item.feature) || !launcher_mod_feature_listed(p, &item.feature))
      continue;
    listed++;
    if (first_listed < 0)
      first_listed = i;
    // Whether the selection is listed is decided before the search filter, so a listed selection
    // hidden by the search stays selected.
    if (i == m->mod_selected_feature)
      selected_listed = true;
    if (!mod_feature_matches(m->mod_search, item.feature))
      continue;
    items.push_back(item);
  }
  std::stable_sort(items.begin(), items.end(), mod_feature_less);
  // An unlisted selection moves to the first item in sorted order, or to the first listed index
  // when the search hides everything.
  if (listed > 0 && !selected_listed)
    m->mod_selected_feature = items.empty() ? first_listed : items.front().index;
  if (listed_out)
    *listed_out = listed;
  return items;
}

// [SECTION] Disable all

bool mod_disable_all(LauncherModel *m) {
  const RecompLauncherCModProvider *p = Provider(m);
  if (!p || !p->feature_count || !p->feature_get || !p->feature_enable)
    return false;
  int n = p->feature_count(p->user_data);
  std::vector<RecompLauncherCModFeature> all;
  // Every feature is read first; one failed read aborts before anything is changed.
  for (int i = 0; i < n; i++) {
    RecompLauncherCModFeature f;
    memset(&f, 0, sizeof(f));
    if (!p->feature_get(p->user_data, i, &f)) {
      mod_note_error(m);
      return false;
    }
    all.push_back(f);
  }
  std::vector<size_t> switched;
  for (size_t i = 0; i < all.size(); i++) {
    const RecompLauncherCModFeature &f = all[i];
    // Disabled features and those launcher_mod_feature_concealed reports are left alone.
    if (!f.enabled || launcher_mod_feature_concealed(p, &f))
      continue;
    if (p->feature_enable(p->user_data, f.package_id, f.id, 0)) {
      switched.push_back(i);
      continue;
    }
    // The refusal's own words, before the undo calls replace them.
    const char *now = p->error ? p->error(p->user_data) : nullptr;
    std::string refusal = now ? now : "";
    // On a refusal, the features switched off so far are switched back on in reverse order, so a
    // failure leaves every feature as it was.
    for (auto it = switched.rbegin(); it != switched.rend(); ++it) {
      const RecompLauncherCModFeature &back = all[*it];
      p->feature_enable(p->user_data, back.package_id, back.id, back.enabled ? 1 : 0);
    }
    if (!refusal.empty())
      mod_set_message(m, refusal.c_str());
    else
      mod_note_error(m);
    return false;
  }
  mod_set_message(m, "All mod features disabled. Changes apply on PLAY.");
  return true;
}

// [SECTION] Integer rule

int64_t mod_integer_commit(const RecompLauncherCModOption &o, int64_t v) {
  // Clamped to [minimum, maximum] first.
  if (v > o.maximum)
    v = o.maximum;
  if (v < o.minimum)
    v = o.minimum;
  // Steps count from minimum and round down: min -5, max 10, step 4, v 8 gives d 13, less 13 % 4 =
  // 1 is 12, so v is 7.
  if (o.step > 1) {
    // Unsigned distance: min and max may span the whole signed range.
    uint64_t d = (uint64_t)v - (uint64_t)o.minimum;
    d -= d % (uint64_t)o.step;
    v = (int64_t)((uint64_t)o.minimum + d);
  }
  return v;
}

int64_t mod_integer_shown(const RecompLauncherCModOption &o, const char *text) {
  int64_t v = o.minimum;
  if (text) {
    errno = 0;
    char *end = nullptr;
    // The whole text must be a base-10 number that fits; empty text, trailing characters or
    // overflow give minimum, then the result is clamped but not stepped.
    long long r = strtoll(text, &end, 10);
    if (errno == 0 && end != text && *end == '\0')
      v = (int64_t)r;
  }
  if (v > o.maximum)
    v = o.maximum;
  if (v < o.minimum)
    v = o.minimum;
  return v;
}

// [SECTION] Files

std::vector<std::string> mod_split_patterns(const char *patterns) {
  std::vector<std::string> out;
  std::string text = patterns ? patterns : "";
  size_t at = 0;
  // Splits on commas and drops empty pieces: "a,,b," gives a and b. Spaces are kept as typed.
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos)
      comma = text.size();
    if (comma > at)
      out.push_back(text.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

// Either format name opens a folder picker; any other opens a file picker.
bool mod_resource_is_folder(const RecompLauncherCModResource &r) {
  return !strcmp(r.format, "directory") || !strcmp(r.format, "folder");
}

void pick_mod_feature_resource(LauncherModel *m, const char *package_id, const char *feature_id,
                               const RecompLauncherCModResource &resource, ModResourceCompletion completion) {
  const RecompLauncherCModProvider *p = Provider(m);
  if (!p || !p->feature_resource_set_path || !package_id || !feature_id)
    return;
  std::string pkg = package_id, feat = feature_id, res = resource.id, label = resource.label;
  // The picker answers later, perhaps after the records of this frame are gone.
  PickCompletion done = [m, pkg, feat, res, label, completion](const char *path) {
    // A null path means the picker was cancelled; completion is told that with no message set
    // here.
    if (!path) {
      if (completion)
        completion(nullptr, false);
      return;
    }
    const RecompLauncherCModProvider *p = Provider(m);
    bool stored =
        p && p->feature_resource_set_path && p->feature_resource_set_path(p->user_data, pkg.c_str(), feat.c_str(),
                                                                           res.c_str(), path);
    if (stored) {
      char text[256];
      snprintf(text, sizeof(text), "%s verified. Changes apply on PLAY.", label.c_str());
      mod_set_message(m, text);
    } else {
      mod_note_error(m);
    }
    if (completion)
      completion(path, stored);
  };
  if (mod_resource_is_folder(resource))
    ui_pick_folder(m, resource.label, std::move(done));
  else
    ui_pick_file(m, resource.label, mod_split_patterns(resource.file_patterns),
                 resource.file_description[0] ? resource.file_description : nullptr, std::move(done));
}

void prompt_missing_mod_resources(LauncherModel *m, const char *package_id, const char *feature_id, int first) {
  const RecompLauncherCModProvider *p = Provider(m);
  if (!p || !p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path ||
      !package_id || !feature_id)
    return;
  int n = p->feature_resource_count(p->user_data, package_id, feature_id);
  // Looks for the next required resource with no path, from `first` on; at most one picker is
  // opened per call.
  for (int i = first < 0 ? 0 : first; i < n; i++) {
    RecompLauncherCModResource r;
    memset(&r, 0, sizeof(r));
    if (!p->feature_resource_get(p->user_data, package_id, feature_id, i, &r) || !r.required || r.path[0])
      continue;
    std::string pkg = package_id, feat = feature_id, label = r.label;
    // Once a path is stored, the search resumes at the next index, so the pickers open one after
    // another; a cancel sets the reminder and a failed store stops with the provider's error.
    pick_mod_feature_resource(m, package_id, feature_id, r, [m, pkg, feat, label, i](const char *path, bool stored) {
      if (stored) {
        prompt_missing_mod_resources(m, pkg.c_str(), feat.c_str(), i + 1);
      } else if (!path) {
        char text[256];
        snprintf(text, sizeof(text), "%s not selected. Select it under Files before PLAY.", label.c_str());
        mod_set_message(m, text);
      }
    });
    return;
  }
}

// [SECTION] Install

std::string mod_install_extension(const RecompLauncherCModProvider *p) {
  // Without a non-empty provider extension a fixed default is used; the type label below falls
  // back the same way.
  return p && p->file_extension && *p->file_extension ? p->file_extension : ".psxmod";
}

std::string mod_install_type_label(const RecompLauncherCModProvider *p) {
  return p && p->file_type_label && *p->file_type_label ? p->file_type_label : "Pellomar mod package (.psxmod)";
}

void mod_install_picked(LauncherModel *m, const char *path) {
  const RecompLauncherCModProvider *p = Provider(m);
  // A cancelled picker (null path) does nothing.
  if (!path || !p)
    return;
  if (p->install && p->install(p->user_data, path))
    mod_set_message(m, "Package installed. Changes apply when you press PLAY.");
  else
    mod_note_error(m);
}

void mod_request_install(LauncherModel *m) {
  const RecompLauncherCModProvider *p = Provider(m);
  std::string pattern = "*" + mod_install_extension(p);
  // The pattern is held to 63 characters.
  if (pattern.size() > 63)
    pattern.resize(63);
  ui_pick_file(m, "Install Mod Package", {pattern}, mod_install_type_label(p).c_str(),
               [m](const char *path) { mod_install_picked(m, path); });
}
