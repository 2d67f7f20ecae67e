// Small services for the netplay lobby screens: UDP port probes, the port of
// an endpoint text ("host:port"), and the player's moderation list (accounts
// ignored or blocked), kept in "moderation.ini".
#pragma once
#include <cstddef>

// [SECTION] Ports
// True when a UDP socket binds to 0.0.0.0 on the port (1..65535).
bool launcher_udp_port_available(int port);
// The first available port from `start` (outside 1..65535: 7777) over
// `count` ports (0 or less: 32), never past 65535; -1 when none.
int launcher_udp_find_free_port(int start, int count);
// "0.0.0.0:<port>" with the first free port of 7778..7809; 0, or -1.
int launcher_udp_prepare_guest_bind(char *buf, int size);
// The port after the last ":" when it is 1..65535, else 7777.
int launcher_endpoint_port(const char *endpoint);
// Rewrites the buffer as "<host>:<port>"; 0, or -1 (cut text when too long).
int launcher_endpoint_set_port(char *buf, int size, int port);

// [SECTION] Moderation list
extern "C" {
void recomp_moderation_load(const char *folder);
int recomp_moderation_save(void);
int recomp_moderation_level(const char *id);
bool recomp_moderation_is_ignored(const char *id);
bool recomp_moderation_is_blocked(const char *id);
// Level 0 removes; every change is saved at once.
void recomp_moderation_set(const char *id, const char *label, int level);
int recomp_moderation_count(void);
int recomp_moderation_get(int index, char *id, int id_size, char *label, int label_size, int *level);
// The full length of the blocked ids joined with ";"; the buffer holds the
// ids that fit whole.
int recomp_moderation_blocked_list(char *buf, int size);
}
// Forgets the list and its path (tests only).
void recomp_moderation_reset_for_tests(void);
