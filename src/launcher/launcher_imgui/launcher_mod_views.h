// The mod screens: the mod manager view (ROM patch block, packages that did
// not load, installed packages), the feature page with its list and detail,
// and the small editors and file choosers both share. They reach the mod
// runtime only through the provider table of the launcher model; every
// operation writes one line into the model's mod message. The pieces that
// need no window (search, order, link checks, the integer rule, "Disable
// all", the file prompts) are callable on their own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "title/launcher_records.h"

struct LauncherModel;
struct LauncherTheme;

// [SECTION] Views (once per frame while the model's view is 4)
void draw_mods_view(LauncherModel *model, const LauncherTheme &theme);
void draw_rom_patch(LauncherModel *model, const LauncherTheme &theme);
void draw_mod_packages(LauncherModel *model, const LauncherTheme &theme);
void draw_mod_features(LauncherModel *model, const LauncherTheme &theme);
void draw_mod_feature_diagnostics(const RecompLauncherCModProvider *provider, const LauncherTheme &theme,
                                  const RecompLauncherCModFeature &feature);

// [SECTION] Editors
void draw_mod_feature_option(LauncherModel *model, const RecompLauncherCModFeature &feature,
                             const RecompLauncherCModOption &option);
// Both return true exactly when a new value text went into `out` (128 bytes).
bool draw_mod_text_option(const RecompLauncherCModOption &option, char out[128]);
bool draw_mod_integer_option(const RecompLauncherCModOption &option, char out[128]);
void draw_linkified_mod_author(const char *author, const RecompLauncherCModAuthorLink *links, int link_count,
                               const LauncherTheme &theme);
// A link taken from mod data: drawn as a link only when its address may be
// opened (mod_link_url_allowed), else as plain text in `plain_colour`.
void draw_mod_link(const char *label, const char *url, int plain_colour, const LauncherTheme &theme);

// [SECTION] Pieces without a window
// Addresses from mod data that the launcher hands to the desktop's opener:
// "http://" and "https://" (scheme in any letter case) with something after
// it. Anything else ("file:", "javascript:", a bare path, a program's own
// scheme) stays text, since the opener would act on it locally.
bool mod_link_url_allowed(const char *url);

// One piece of an author line: plain text, or a name that links to `url`.
struct ModAuthorPiece {
  std::string text;
  std::string url;  // empty: plain text
};
// The author text cut into pieces: from the current position, the link
// (name and URL both non-empty) whose name occurs first wins, earlier links
// on equal positions; links whose address is not allowed stay plain text.
std::vector<ModAuthorPiece> mod_author_pieces(const char *author, const RecompLauncherCModAuthorLink *links,
                                              int link_count);

// The provider's error text, else "The mod operation failed.", as the mod
// message.
void mod_note_error(LauncherModel *model);
void mod_set_message(LauncherModel *model, const char *text);

// Case-insensitive substring search over a package's name, id, author and
// description (an empty query matches).
bool mod_text_matches(const char *query, const RecompLauncherCModPackage &package);
// The same over a feature's name, id, group, author, description, package
// name and id, status and its stage word.
bool mod_feature_matches(const char *query, const RecompLauncherCModFeature &feature);

struct ModFeatureListItem {
  int32_t index;
  RecompLauncherCModFeature feature;
};
// Group, name, package id, feature id; byte-wise, ascending.
bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b);
// One frame's feature list: listed features that match the model's search,
// sorted; moves the model's selected feature back onto a listed one.
// `listed` (may be null) receives how many features are listed at all.
std::vector<ModFeatureListItem> mod_feature_list_build(LauncherModel *model, int *listed);

// "Disable all": switches off every enabled, not concealed feature in
// provider order; when one refuses, switches the others back on and reports
// the refusal. True when all went off.
bool mod_disable_all(LauncherModel *model);

// The integer editor's rules: the value a text shows (the minimum for text
// that is no whole number), and the value a commit stores (at most the
// maximum, then at least the minimum, then down onto the step grid from the
// minimum).
int64_t mod_integer_shown(const RecompLauncherCModOption &option, const char *text);
int64_t mod_integer_commit(const RecompLauncherCModOption &option, int64_t value);

// "a,b,,c" -> {"a", "b", "c"} (pieces not trimmed).
std::vector<std::string> mod_split_patterns(const char *patterns);
// A resource the folder picker serves ("directory" or "folder").
bool mod_resource_is_folder(const RecompLauncherCModResource &resource);

// Opens the picker a resource needs and stores the choice; the completion
// (may be empty) gets the path or null and whether it was stored.
using ModResourceCompletion = std::function<void(const char *path, bool stored)>;
void pick_mod_feature_resource(LauncherModel *model, const char *package_id, const char *feature_id,
                               const RecompLauncherCModResource &resource, ModResourceCompletion completion);
// Leads the player through the feature's required files without a path,
// from index `first` on, one picker after another.
void prompt_missing_mod_resources(LauncherModel *model, const char *package_id, const char *feature_id, int first);
// The install button's picker answer: installs the archive (null: nothing).
void mod_install_picked(LauncherModel *model, const char *path);
// The install button's texts: the extension (".psxmod" when the provider
// has none) and the file-type label.
std::string mod_install_extension(const RecompLauncherCModProvider *provider);
std::string mod_install_type_label(const RecompLauncherCModProvider *provider);
// Opens the install picker.
void mod_request_install(LauncherModel *model);

// Tests only: forgets the editors' state kept between frames.
void mod_views_reset_for_tests(void);
