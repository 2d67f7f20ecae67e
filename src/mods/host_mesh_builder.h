// Assembles a model piece by piece and writes it as an "N64MESHB" blob in
// exactly the layout host_mesh_load reads. One opaque single-owner object;
// plain functions without global state.
#pragma once
#include <cstdint>

#include "mods/host_mesh.h"

extern "C" {

struct HostMeshBuilder;

HostMeshBuilder *host_mesh_builder_create(void);
void host_mesh_builder_destroy(HostMeshBuilder *b);
// Index of the texture (an identical one is shared), or -1.
int32_t host_mesh_builder_add_texture(HostMeshBuilder *b, uint16_t width, uint16_t height, uint8_t mode_s,
                                      uint8_t mode_t, uint8_t mask_s, uint8_t mask_t, const uint32_t *texels);
// Missing colours are opaque white; an identical material is shared.
int32_t host_mesh_builder_add_material(HostMeshBuilder *b, uint32_t flags, int32_t texture, const uint8_t *colour1,
                                       const uint8_t *colour2);
int32_t host_mesh_builder_begin_display_list(HostMeshBuilder *b, const char *name);
// Appends to the open display list; 1 or 0.
int host_mesh_builder_add_triangle(HostMeshBuilder *b, uint32_t material, const HostMeshVertex *vertices);
int32_t host_mesh_builder_add_limb(HostMeshBuilder *b, int32_t parent, int32_t display_list,
                                   const float *translation, const float *rotation);
int32_t host_mesh_builder_add_pose(HostMeshBuilder *b, const char *name, const float *vector,
                                   const float *rotations, uint32_t limb_count);
void host_mesh_builder_set_model_scale(HostMeshBuilder *b, float scale);
// 1 with a malloc'ed blob the caller frees; 0 with `message` (when given)
// set to a fixed text. The builder stays as it was.
int host_mesh_builder_finish(HostMeshBuilder *b, uint8_t **blob_out, uint64_t *size_out, const char **message);
uint32_t host_mesh_builder_texture_count(const HostMeshBuilder *b);
uint32_t host_mesh_builder_material_count(const HostMeshBuilder *b);
uint32_t host_mesh_builder_triangle_count(const HostMeshBuilder *b);
uint32_t host_mesh_builder_display_list_count(const HostMeshBuilder *b);
uint32_t host_mesh_builder_limb_count(const HostMeshBuilder *b);

}  // extern "C"
