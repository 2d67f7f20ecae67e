// [SECTION] The Vulkan record
// [SECTION] Binding to SDL's renderer
// [SECTION] Images, buffers and barriers
// [SECTION] The chain
// [SECTION] Present hook
//
// The slang presenter on SDL's Vulkan renderer: borrows the renderer's
// device, uploads the locked frame into an image, lets the chain render into
// a second image of the picture's size and hands that back wrapped as an SDL
// texture, which the renderer draws in place of its frame texture.
#define VK_NO_PROTOTYPES
#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "title/kro_libra.h"
#include "title/kro_libra_internal.h"

// [SECTION] The Vulkan record

namespace {

// Marks a renderer's properties as the one the record is bound to: a new
// renderer may sit at the address of a destroyed one, but its properties
// start empty.
constexpr const char *kBoundMark = "corvane.kro.libra.bound";

// With VK_NO_PROTOTYPES, no Vulkan function is linked directly, so every call goes through a
// pointer. These are resolved with the instance proc-address function, and vkGetDeviceProcAddr
// comes first because the device list below is resolved through it.
#define KRO_VK_INSTANCE_FUNCS(X)              \
  X(vkGetPhysicalDeviceMemoryProperties)      \
  X(vkGetPhysicalDeviceProperties)            \
  X(vkGetPhysicalDeviceFormatProperties)      \
  X(vkGetDeviceProcAddr)

// Device-level entry points, resolved through vkGetDeviceProcAddr once the instance list is
// complete. Each one becomes a same-named PFN member of VkRecord, and bind gives up at the first
// missing name.
#define KRO_VK_DEVICE_FUNCS(X) \
  X(vkGetDeviceQueue)          \
  X(vkCreateCommandPool)       \
  X(vkAllocateCommandBuffers)  \
  X(vkBeginCommandBuffer)      \
  X(vkEndCommandBuffer)        \
  X(vkResetCommandBuffer)      \
  X(vkQueueSubmit)             \
  X(vkQueueWaitIdle)           \
  X(vkCreateFence)             \
  X(vkDestroyFence)            \
  X(vkDestroyCommandPool)      \
  X(vkWaitForFences)           \
  X(vkResetFences)             \
  X(vkCreateBuffer)            \
  X(vkDestroyBuffer)           \
  X(vkGetBufferMemoryRequirements) \
  X(vkBindBufferMemory)        \
  X(vkAllocateMemory)          \
  X(vkFreeMemory)              \
  X(vkMapMemory)               \
  X(vkCreateImage)             \
  X(vkDestroyImage)            \
  X(vkGetImageMemoryRequirements) \
  X(vkBindImageMemory)         \
  X(vkCmdPipelineBarrier)      \
  X(vkCmdCopyBufferToImage)

// Everything tied to one SDL renderer. The instance, physical device, device and queue are
// borrowed from SDL. The pool, command buffers, fence, staging buffer, images and wrapped texture
// are made here and destroyed by drop_objects. VkRecord{} means not ready, no chain and an empty
// path.
struct VkRecord {
  SDL_Renderer *renderer;
  // Set only at the end of bind, once every entry point, the pool, both command buffers and the
  // fence exist. While it is false, nothing else in the record is used.
  bool ready;
  VkInstance instance;
  VkPhysicalDevice physical;
  VkDevice device;
  uint32_t family;
  VkQueue queue;
  PFN_vkGetInstanceProcAddr gipa;
#define KRO_VK_MEMBER(name) PFN_##name name;
  KRO_VK_INSTANCE_FUNCS(KRO_VK_MEMBER)
  KRO_VK_DEVICE_FUNCS(KRO_VK_MEMBER)
#undef KRO_VK_MEMBER
  VkPhysicalDeviceMemoryProperties memory;
  // Created with the reset-command-buffer flag, so begin can reset each buffer on its own for
  // every frame.
  VkCommandPool pool;
  VkCommandBuffer cmd[2];  // 0: uploads and layout changes, 1: the chain's frame
  // The single fence, created unsignalled. submit_and_wait resets it before every submission and
  // waits on it, so at most one submission of ours is in flight.
  VkFence fence;
  VkBuffer staging;
  VkDeviceMemory staging_memory;
  // The staging memory is host-visible and coherent, and it is mapped once when created.
  // staging_size is the requested size, not the allocation size, and it only grows.
  void *staging_map;
  VkDeviceSize staging_size;
  VkImage input;
  VkDeviceMemory input_memory;
  int input_w, input_h;
  // The layout the input image was last left in. A fresh image starts UNDEFINED; after the first
  // successful frame it is SHADER_READ_ONLY, which is where the next upload barrier starts from.
  VkImageLayout input_layout;
  // Picture-sized, and kept in SHADER_READ_ONLY between frames because SDL samples it through
  // output_texture.
  VkImage output;
  VkDeviceMemory output_memory;
  int output_w, output_h;
  SDL_Texture *output_texture;
  libra_vk_filter_chain_t chain;
  // The preset the chain was built for. Empty means no chain is wanted or the last build failed.
  char path[kKroLibraPathMax + 1];
  // Raised only around SDL_DestroyTexture in drop_output, so output_texture_gone ignores the
  // cleanup that its own destruction triggers.
  bool dropping;  // the record itself destroys its SDL texture
};
// The counters outlive the bound record: binding afresh keeps counting.
struct {
  VkRecord vk;
  // bind resets only `vk`, so these keep counting across renderers. Only kro_libra_vk_reset zeroes
  // them.
  KroLibraVkStats stats;
} s_vk;

}  // namespace

// An empty path differs from any non-empty wanted preset, so the next hook call rebuilds the
// chain.
void kro_libra_vk_clear_path(void) { s_vk.vk.path[0] = 0; }

namespace {
bool bound_to(SDL_Renderer *renderer);
void free_chain(void);
void drop_objects(void);
}  // namespace

// The queue goes idle first, so no submitted work still uses the chain or the images when they are
// freed.
void kro_libra_vk_reset(void) {
  // Objects on the device of a renderer that still presents are destroyed;
  // a gone renderer took its device with it.
  if (s_vk.vk.ready && s_vk.vk.renderer == g_libra.svc.sdl_renderer() && bound_to(s_vk.vk.renderer)) {
    s_vk.vk.vkQueueWaitIdle(s_vk.vk.queue);
    // Freeing the chain calls through the library's table, which is filled only while lib_state is
    // positive.
    if (g_libra.lib_state > 0) free_chain();
    drop_objects();
  }
  // The record is zeroed even when the renderer is gone and nothing was destroyed, because those
  // handles belonged to its device.
  s_vk.vk = VkRecord{};
  s_vk.stats = KroLibraVkStats{};
}

KroLibraVkStats KroLibra_VkStats(void) { return s_vk.stats; }

// [SECTION] Binding to SDL's renderer

namespace {

// Matching the address is not enough: the mark must also hold &s_vk.vk, the value bind stored in
// this renderer's properties.
bool bound_to(SDL_Renderer *renderer) {
  if (renderer != s_vk.vk.renderer) return false;
  return SDL_GetPointerProperty(SDL_GetRendererProperties(renderer), kBoundMark, nullptr) == &s_vk.vk;
}

// Zeroes the record first, so handles left from an earlier renderer are forgotten and not
// destroyed. The mark is set before the handles are checked, so a failed bind still counts as
// bound: the hook then stops rebinding every frame and takes its not-ready branch instead.
bool bind(SDL_Renderer *renderer) {
  s_vk.vk = VkRecord{};
  s_vk.vk.renderer = renderer;
  s_vk.stats.binds++;
  SDL_PropertiesID props = SDL_GetRendererProperties(renderer);
  SDL_SetPointerProperty(props, kBoundMark, &s_vk.vk);
  s_vk.vk.instance = (VkInstance)SDL_GetPointerProperty(props, SDL_PROP_RENDERER_VULKAN_INSTANCE_POINTER, nullptr);
  s_vk.vk.physical =
      (VkPhysicalDevice)SDL_GetPointerProperty(props, SDL_PROP_RENDERER_VULKAN_PHYSICAL_DEVICE_POINTER, nullptr);
  s_vk.vk.device = (VkDevice)SDL_GetPointerProperty(props, SDL_PROP_RENDERER_VULKAN_DEVICE_POINTER, nullptr);
  // The default is -1 when SDL has no such property; the check below rejects any negative value.
  Sint64 family = SDL_GetNumberProperty(props, SDL_PROP_RENDERER_VULKAN_GRAPHICS_QUEUE_FAMILY_INDEX_NUMBER, -1);
  s_vk.vk.gipa = (PFN_vkGetInstanceProcAddr)SDL_Vulkan_GetVkGetInstanceProcAddr();
  if (!s_vk.vk.instance || !s_vk.vk.physical || !s_vk.vk.device || !s_vk.vk.gipa || family < 0) {
    KroLibra_Log("Vulkan renderer handles unavailable (instance=%p phys=%p device=%p gipa=%p)", (void *)s_vk.vk.instance,
                 (void *)s_vk.vk.physical, (void *)s_vk.vk.device, (void *)s_vk.vk.gipa);
    return false;
  }
  s_vk.vk.family = (uint32_t)family;
// Resolves each name in turn, logs the first one that is missing and returns false, which leaves
// ready false.
#define KRO_VK_INSTANCE_GET(name)                                                       \
  s_vk.vk.name = (PFN_##name)s_vk.vk.gipa(s_vk.vk.instance, #name);                                     \
  if (!s_vk.vk.name) {                                                                        \
    KroLibra_Log("Vulkan: %s missing", #name);                                           \
    return false;                                                                        \
  }
  KRO_VK_INSTANCE_FUNCS(KRO_VK_INSTANCE_GET)
#undef KRO_VK_INSTANCE_GET
#define KRO_VK_DEVICE_GET(name)                                                         \
  s_vk.vk.name = (PFN_##name)s_vk.vk.vkGetDeviceProcAddr(s_vk.vk.device, #name);                        \
  if (!s_vk.vk.name) {                                                                        \
    KroLibra_Log("Vulkan: %s missing", #name);                                           \
    return false;                                                                        \
  }
  KRO_VK_DEVICE_FUNCS(KRO_VK_DEVICE_GET)
#undef KRO_VK_DEVICE_GET
  s_vk.vk.vkGetPhysicalDeviceMemoryProperties(s_vk.vk.physical, &s_vk.vk.memory);
  VkPhysicalDeviceProperties dp;
  s_vk.vk.vkGetPhysicalDeviceProperties(s_vk.vk.physical, &dp);
  VkFormatProperties fp;
  s_vk.vk.vkGetPhysicalDeviceFormatProperties(s_vk.vk.physical, VK_FORMAT_B8G8R8A8_UNORM, &fp);
  // apiVersion packs major, minor and patch into bits 22 and up, 12-21 and 0-11. For example,
  // (1<<22)|(3<<12) = 4206592 prints as 1.3.0, and the 0x7F mask drops the variant bits above the
  // major.
  KroLibra_Log("Vulkan device: %s (vendor 0x%04x device 0x%04x, driver 0x%08x, API %u.%u.%u), graphics queue "
               "family %u, BGRA8 optimal features 0x%x",
               dp.deviceName, dp.vendorID, dp.deviceID, dp.driverVersion, (dp.apiVersion >> 22) & 0x7F,
               (dp.apiVersion >> 12) & 0x3FF, dp.apiVersion & 0xFFF, s_vk.vk.family, fp.optimalTilingFeatures);
  // Takes queue 0 of SDL's graphics family. Every submit and idle wait in this file goes to it.
  s_vk.vk.vkGetDeviceQueue(s_vk.vk.device, s_vk.vk.family, 0, &s_vk.vk.queue);
  VkCommandPoolCreateInfo pool = {};
  pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool.queueFamilyIndex = s_vk.vk.family;
  if (s_vk.vk.vkCreateCommandPool(s_vk.vk.device, &pool, nullptr, &s_vk.vk.pool) != VK_SUCCESS) return false;
  VkCommandBufferAllocateInfo alloc = {};
  alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  alloc.commandPool = s_vk.vk.pool;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  // Index 0 holds uploads, layout changes and chain setup; index 1 holds the chain's frame.
  // submit_and_wait(2) submits them in that order in one batch.
  alloc.commandBufferCount = 2;
  if (s_vk.vk.vkAllocateCommandBuffers(s_vk.vk.device, &alloc, s_vk.vk.cmd) != VK_SUCCESS) return false;
  VkFenceCreateInfo fence = {};
  fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  if (s_vk.vk.vkCreateFence(s_vk.vk.device, &fence, nullptr, &s_vk.vk.fence) != VK_SUCCESS) return false;
  s_vk.vk.ready = true;
  KroLibra_Log("Vulkan shader path ready");
  return true;
}

// [SECTION] Images, buffers and barriers

int memory_type(uint32_t allowed, VkMemoryPropertyFlags wanted) {
  // Returns the first type whose bit is set in `allowed` and whose flags include every wanted bit.
  // For example, allowed 0b0110 with only type 2 device-local gives 2; -1 means none fits.
  for (uint32_t i = 0; i < s_vk.vk.memory.memoryTypeCount; i++)
    if ((allowed & (1u << i)) && (s_vk.vk.memory.memoryTypes[i].propertyFlags & wanted) == wanted) return (int)i;
  return -1;
}

// Makes a single-mip, single-layer, optimally tiled BGRA8 2D image in device-local memory. On any
// failure both outputs are null and nothing it made is left behind. Callers pass sizes of at least
// 1.
bool vk_image(int width, int height, VkImageUsageFlags usage, VkImage *image, VkDeviceMemory *memory) {
  *image = VK_NULL_HANDLE;
  *memory = VK_NULL_HANDLE;
  VkImageCreateInfo info = {};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = VK_FORMAT_B8G8R8A8_UNORM;
  info.extent = {(uint32_t)width, (uint32_t)height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (s_vk.vk.vkCreateImage(s_vk.vk.device, &info, nullptr, image) != VK_SUCCESS) {
    *image = VK_NULL_HANDLE;
    return false;
  }
  VkMemoryRequirements req;
  s_vk.vk.vkGetImageMemoryRequirements(s_vk.vk.device, *image, &req);
  int type = memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  VkMemoryAllocateInfo alloc = {};
  alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex = (uint32_t)type;
  // The `type < 0` test comes first, so an unsigned index cast from -1 never reaches
  // vkAllocateMemory.
  if (type < 0 || s_vk.vk.vkAllocateMemory(s_vk.vk.device, &alloc, nullptr, memory) != VK_SUCCESS ||
      s_vk.vk.vkBindImageMemory(s_vk.vk.device, *image, *memory, 0) != VK_SUCCESS) {
    // This memory is non-null only when allocation succeeded and binding failed.
    if (*memory) s_vk.vk.vkFreeMemory(s_vk.vk.device, *memory, nullptr);
    s_vk.vk.vkDestroyImage(s_vk.vk.device, *image, nullptr);
    *image = VK_NULL_HANDLE;
    *memory = VK_NULL_HANDLE;
    return false;
  }
  return true;
}

// Transitions the whole color subresource, which is one mip level and one layer, with no
// queue-family transfer.
void vk_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags src_access,
                VkAccessFlags dst_access, VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
  VkImageMemoryBarrier b = {};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = src_access;
  b.dstAccessMask = dst_access;
  b.oldLayout = from;
  b.newLayout = to;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  s_vk.vk.vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// Resets the buffer and begins it for one-time submission. This relies on every earlier submission
// of that buffer having been waited on, which submit_and_wait does.
bool begin(int index) {
  VkCommandBuffer cmd = s_vk.vk.cmd[index];
  if (s_vk.vk.vkResetCommandBuffer(cmd, 0) != VK_SUCCESS) return false;
  VkCommandBufferBeginInfo info = {};
  info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  return s_vk.vk.vkBeginCommandBuffer(cmd, &info) == VK_SUCCESS;
}

// Submits `count` command buffers from 0 with the fence and waits for them.
VkResult submit_and_wait(uint32_t count) {
  // Count 1 submits cmd[0] alone; count 2 adds cmd[1] after it. The wait has no timeout, and the
  // first VkResult that is not success is returned.
  VkResult r = s_vk.vk.vkResetFences(s_vk.vk.device, 1, &s_vk.vk.fence);
  if (r != VK_SUCCESS) return r;
  VkSubmitInfo info = {};
  info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  info.commandBufferCount = count;
  info.pCommandBuffers = s_vk.vk.cmd;
  r = s_vk.vk.vkQueueSubmit(s_vk.vk.queue, 1, &info, s_vk.vk.fence);
  if (r != VK_SUCCESS) return r;
  return s_vk.vk.vkWaitForFences(s_vk.vk.device, 1, &s_vk.vk.fence, VK_TRUE, UINT64_MAX);
}

// Nulling the handle makes a second call harmless.
void free_chain(void) {
  if (s_vk.vk.chain) g_libra.fn.libra_vk_filter_chain_free(&s_vk.vk.chain);
  s_vk.vk.chain = nullptr;
}

// Reuses any buffer at least as large as needed, so after 640x480x4 = 1228800 bytes, a 320x240
// frame keeps that buffer. After a failure, staging_size stays 0, so the next call destroys what
// was left and tries again. drop_objects also catches it.
bool ensure_staging(VkDeviceSize size) {
  if (s_vk.vk.staging && s_vk.vk.staging_size >= size) return true;
  if (s_vk.vk.staging) s_vk.vk.vkDestroyBuffer(s_vk.vk.device, s_vk.vk.staging, nullptr);
  if (s_vk.vk.staging_memory) s_vk.vk.vkFreeMemory(s_vk.vk.device, s_vk.vk.staging_memory, nullptr);
  s_vk.vk.staging = VK_NULL_HANDLE;
  s_vk.vk.staging_memory = VK_NULL_HANDLE;
  s_vk.vk.staging_map = nullptr;
  s_vk.vk.staging_size = 0;
  s_vk.stats.staging_buffers++;
  VkBufferCreateInfo info = {};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (s_vk.vk.vkCreateBuffer(s_vk.vk.device, &info, nullptr, &s_vk.vk.staging) != VK_SUCCESS) {
    s_vk.vk.staging = VK_NULL_HANDLE;
    return false;
  }
  VkMemoryRequirements req;
  s_vk.vk.vkGetBufferMemoryRequirements(s_vk.vk.device, s_vk.vk.staging, &req);
  int type = memory_type(req.memoryTypeBits,
                         VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  VkMemoryAllocateInfo alloc = {};
  alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex = (uint32_t)type;
  if (type < 0 || s_vk.vk.vkAllocateMemory(s_vk.vk.device, &alloc, nullptr, &s_vk.vk.staging_memory) != VK_SUCCESS) {
    s_vk.vk.staging_memory = VK_NULL_HANDLE;
    return false;
  }
  if (s_vk.vk.vkBindBufferMemory(s_vk.vk.device, s_vk.vk.staging, s_vk.vk.staging_memory, 0) != VK_SUCCESS ||
      s_vk.vk.vkMapMemory(s_vk.vk.device, s_vk.vk.staging_memory, 0, VK_WHOLE_SIZE, 0, &s_vk.vk.staging_map) != VK_SUCCESS) {
    s_vk.vk.staging_map = nullptr;
    return false;
  }
  s_vk.vk.staging_size = size;
  return true;
}

// Reuses the image only at the exact size. A new image's contents are undefined, so input_layout
// goes back to UNDEFINED with it.
bool ensure_input(int w, int h) {
  if (s_vk.vk.input && s_vk.vk.input_w == w && s_vk.vk.input_h == h) return true;
  if (s_vk.vk.input) s_vk.vk.vkDestroyImage(s_vk.vk.device, s_vk.vk.input, nullptr);
  if (s_vk.vk.input_memory) s_vk.vk.vkFreeMemory(s_vk.vk.device, s_vk.vk.input_memory, nullptr);
  s_vk.vk.input_w = s_vk.vk.input_h = 0;
  s_vk.vk.input_layout = VK_IMAGE_LAYOUT_UNDEFINED;
  s_vk.stats.input_images++;
  if (!vk_image(w, h, VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                &s_vk.vk.input, &s_vk.vk.input_memory)) {
    KroLibra_Log("Vulkan: creating the %dx%d input image failed", w, h);
    return false;
  }
  s_vk.vk.input_w = w;
  s_vk.vk.input_h = h;
  return true;
}

// The texture wraps the image, so it goes first. `dropping` keeps output_texture_gone from tearing
// down the whole record during that call.
void drop_output(void) {
  s_vk.vk.dropping = true;
  if (s_vk.vk.output_texture) SDL_DestroyTexture(s_vk.vk.output_texture);
  s_vk.vk.dropping = false;
  if (s_vk.vk.output) s_vk.vk.vkDestroyImage(s_vk.vk.device, s_vk.vk.output, nullptr);
  if (s_vk.vk.output_memory) s_vk.vk.vkFreeMemory(s_vk.vk.device, s_vk.vk.output_memory, nullptr);
  s_vk.vk.output_texture = nullptr;
  s_vk.vk.output = VK_NULL_HANDLE;
  s_vk.vk.output_memory = VK_NULL_HANDLE;
  s_vk.vk.output_w = s_vk.vk.output_h = 0;
}

// Everything the record made on the device (the device stays SDL's).
void drop_objects(void) {
  // Destroying the pool also frees both command buffers allocated from it. The chain and the
  // borrowed SDL handles are not touched, so callers free the chain first and zero the record
  // afterwards.
  drop_output();
  if (s_vk.vk.input) s_vk.vk.vkDestroyImage(s_vk.vk.device, s_vk.vk.input, nullptr);
  if (s_vk.vk.input_memory) s_vk.vk.vkFreeMemory(s_vk.vk.device, s_vk.vk.input_memory, nullptr);
  if (s_vk.vk.staging) s_vk.vk.vkDestroyBuffer(s_vk.vk.device, s_vk.vk.staging, nullptr);
  if (s_vk.vk.staging_memory) s_vk.vk.vkFreeMemory(s_vk.vk.device, s_vk.vk.staging_memory, nullptr);
  if (s_vk.vk.fence) s_vk.vk.vkDestroyFence(s_vk.vk.device, s_vk.vk.fence, nullptr);
  if (s_vk.vk.pool) s_vk.vk.vkDestroyCommandPool(s_vk.vk.device, s_vk.vk.pool, nullptr);
  s_vk.vk.input = s_vk.vk.output = VK_NULL_HANDLE;
  s_vk.vk.input_memory = s_vk.vk.staging_memory = VK_NULL_HANDLE;
  s_vk.vk.staging = VK_NULL_HANDLE;
  s_vk.vk.fence = VK_NULL_HANDLE;
  s_vk.vk.pool = VK_NULL_HANDLE;
}

// SDL destroys a renderer's textures before its device: when it takes the
// wrapped output, whatever the record made on that device goes too, while
// the device is still there to destroy it on.
void output_texture_gone(void *, void *value) {
  // Runs as the cleanup of the mark set on the output texture's properties. output_texture is
  // nulled before drop_objects so drop_output doesn't destroy it a second time. The zeroed record
  // makes the next hook call bind afresh.
  if (s_vk.vk.dropping || value != &s_vk.vk) return;
  s_vk.vk.output_texture = nullptr;
  if (s_vk.vk.ready) {
    s_vk.vk.vkQueueWaitIdle(s_vk.vk.queue);
    if (g_libra.lib_state > 0) free_chain();
    drop_objects();
  }
  s_vk.vk = VkRecord{};
}

// Reuses the output only when the image, its texture and the exact size are all still there;
// otherwise both are dropped and rebuilt. A failure after vk_image leaves an image without a
// texture, which the next call drops.
bool ensure_output(int w, int h) {
  if (s_vk.vk.output && s_vk.vk.output_texture && s_vk.vk.output_w == w && s_vk.vk.output_h == h) return true;
  drop_output();
  s_vk.stats.output_images++;
  if (!vk_image(w, h,
                VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                &s_vk.vk.output, &s_vk.vk.output_memory)) {
    KroLibra_Log("Vulkan: creating the %dx%d output image failed", w, h);
    return false;
  }
  // SDL takes a wrapped image to be ready for sampling.
  if (!begin(0)) return false;
  vk_barrier(s_vk.vk.cmd[0], s_vk.vk.output, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0,
             VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
  // The transition is submitted and waited on at once, so the image is already in SHADER_READ_ONLY
  // when SDL wraps it.
  if (s_vk.vk.vkEndCommandBuffer(s_vk.vk.cmd[0]) != VK_SUCCESS || submit_and_wait(1) != VK_SUCCESS) return false;
  SDL_PropertiesID props = SDL_CreateProperties();
  // As a packed little-endian 32-bit value, ARGB8888 lies in memory as B, G, R, A bytes, which
  // matches the image's BGRA8 format.
  SDL_SetNumberProperty(props, SDL_PROP_TEXTURE_CREATE_FORMAT_NUMBER, SDL_PIXELFORMAT_ARGB8888);
  SDL_SetNumberProperty(props, SDL_PROP_TEXTURE_CREATE_ACCESS_NUMBER, SDL_TEXTUREACCESS_STATIC);
  SDL_SetNumberProperty(props, SDL_PROP_TEXTURE_CREATE_WIDTH_NUMBER, w);
  SDL_SetNumberProperty(props, SDL_PROP_TEXTURE_CREATE_HEIGHT_NUMBER, h);
  // Passing the VkImage tells SDL to wrap this image rather than create its own.
  SDL_SetNumberProperty(props, SDL_PROP_TEXTURE_CREATE_VULKAN_TEXTURE_NUMBER, (Sint64)(uintptr_t)s_vk.vk.output);
  s_vk.vk.output_texture = SDL_CreateTextureWithProperties(s_vk.vk.renderer, props);
  SDL_DestroyProperties(props);
  if (!s_vk.vk.output_texture) {
    KroLibra_Log("Vulkan: wrapping the shader output failed: %s", SDL_GetError());
    return false;
  }
  SDL_SetPointerPropertyWithCleanup(SDL_GetTextureProperties(s_vk.vk.output_texture), kBoundMark, &s_vk.vk,
                                    output_texture_gone, nullptr);
  // With no blending, the alpha the chain writes does not mix with what lies beneath. Nearest
  // sampling is used because the output is rendered at the picture's size.
  SDL_SetTextureBlendMode(s_vk.vk.output_texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(s_vk.vk.output_texture, SDL_SCALEMODE_NEAREST);
  s_vk.vk.output_w = w;
  s_vk.vk.output_h = h;
  return true;
}

// [SECTION] The chain

// Builds the chain for the wanted preset; false on any failure (reported).
bool build_chain(void) {
  // The chain's setup commands are recorded into cmd[0] by the deferred create call, then
  // submitted and waited on before the chain is used.
  libra_shader_preset_t preset = nullptr;
  if (!kro_libra_open_preset(kro_libra_load(), &preset))
    return false;
  KroLibraTable &fn = g_libra.fn;
  KroLibra_Log("Vulkan: creating filter chain for %s", g_libra.want);
  libra_device_vk_t device = {};
  device.physical_device = s_vk.vk.physical;
  device.instance = s_vk.vk.instance;
  device.device = s_vk.vk.device;
  device.queue = s_vk.vk.queue;
  device.entry = reinterpret_cast<void *(*)(void *, const char *)>(s_vk.vk.gipa);
  filter_chain_vk_opt_t options = {};
  // Version 5 with two frames in flight; every other option stays zero.
  options.version = 5;
  options.frames_in_flight = 2;
  libra_vk_filter_chain_t chain = nullptr;
  libra_error_t e = nullptr;
  bool recording = begin(0);
  if (recording) e = fn.libra_vk_filter_chain_create_deferred(device, &preset, s_vk.vk.cmd[0], &options, &chain);
  bool ended = recording && s_vk.vk.vkEndCommandBuffer(s_vk.vk.cmd[0]) == VK_SUCCESS;
  // The preset is freed here, if it is still set, whether or not the create call succeeded.
  if (preset) fn.libra_preset_free(&preset);
  // A begin failure leaves `e` null; kro_libra_fail still reports the stage and clears the wanted
  // and built paths.
  if (e || !recording) {
    if (chain) fn.libra_vk_filter_chain_free(&chain);
    kro_libra_fail("Vulkan chain", e);
    return false;
  }
  // A failed end maps to VK_ERROR_UNKNOWN, so both failures share the path below.
  VkResult r = ended ? submit_and_wait(1) : VK_ERROR_UNKNOWN;
  if (r != VK_SUCCESS) {
    KroLibra_Log("Vulkan: submitting the chain's setup failed (VkResult %d)", (int)r);
    if (chain) fn.libra_vk_filter_chain_free(&chain);
    // No library error exists to release here, so the outcome and path clearing that
    // kro_libra_fail would do are done by hand.
    kro_libra_outcome(-1, "Vulkan setup submit failed (%d)", (int)r);
    kro_libra_clear_paths();
    return false;
  }
  s_vk.vk.chain = chain;
  // Each new chain counts its frames from 0.
  g_libra.frame_count = 0;
  kro_libra_outcome(1, "running (Vulkan)");
  KroLibra_Log("Vulkan: filter chain running");
  return true;
}

// Frees the chain and clears the paths, so nothing is retried until a preset is set again.
void image_setup_failed(void) {
  KroLibra_Log("Vulkan: image setup failed; shader disabled");
  kro_libra_outcome(-1, "Vulkan image setup failed");
  free_chain();
  kro_libra_clear_paths();
}

}  // namespace

// [SECTION] Present hook

bool KroLibra_VkHook(SDL_Renderer *renderer, const void *pixels, int pitch, int frame_w, int frame_h, int picture_w,
                     int picture_h, SDL_Texture **out_texture) {
  // True when a preset was set again, even the same path, or when the wanted path differs from the
  // built one. Returning false leaves the picture unshaded.
  bool changed = g_libra.want_dirty || strcmp(g_libra.want, s_vk.vk.path) != 0;
  if (!changed && !s_vk.vk.chain) return false;
  if (!renderer) return false;
  // bind empties the path, so `changed` is recomputed; any non-empty wanted preset now counts as
  // new.
  if (!bound_to(renderer)) {
    // The chain went with the old renderer's device: build it anew.
    bind(renderer);
    changed = g_libra.want_dirty || strcmp(g_libra.want, s_vk.vk.path) != 0;
  }
  // The failure is reported only when a new, non-empty preset was asked for. Clearing the wanted
  // preset stops the same attempt from repeating every frame.
  if (!s_vk.vk.ready) {
    if (changed && g_libra.want[0]) {
      kro_libra_outcome(-1, "Vulkan renderer handles unavailable");
      KroLibra_Log("ERROR Vulkan renderer handles unavailable preset=%s", g_libra.want);
    }
    g_libra.want[0] = 0;
    g_libra.want_dirty = false;
    return false;
  }
  // The queue goes idle before the old chain is freed. An empty wanted path switches the shader
  // off after that free.
  if (changed) {
    g_libra.want_dirty = false;
    s_vk.vk.vkQueueWaitIdle(s_vk.vk.queue);
    free_chain();
    snprintf(s_vk.vk.path, sizeof s_vk.vk.path, "%s", g_libra.want);
    if (!s_vk.vk.path[0]) return false;
    if (!build_chain()) return false;
  }
  // Bad sizes or missing pixels present this picture unshaded but keep the chain.
  if (picture_w < 1 || picture_h < 1 || frame_w < 1 || frame_h < 1 || !pixels) return false;
  // The whole queue goes idle so no earlier work on it still reads the staging buffer or the
  // images that the steps below may rewrite or replace.
  s_vk.vk.vkQueueWaitIdle(s_vk.vk.queue);
  // 4 bytes per pixel: for example, 320x240 gives 307200 bytes.
  VkDeviceSize bytes = (VkDeviceSize)frame_w * (VkDeviceSize)frame_h * 4;
  if (!ensure_staging(bytes) || !ensure_input(frame_w, frame_h) || !ensure_output(picture_w, picture_h)) {
    image_setup_failed();
    return false;
  }
  // Packed rows; the host's alpha bytes mean nothing, the chain may blend.
  for (int y = 0; y < frame_h; y++) {
    const uint32_t *src = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(pixels) + (size_t)y * pitch);
    uint32_t *dst = static_cast<uint32_t *>(s_vk.vk.staging_map) + (size_t)y * frame_w;
    for (int x = 0; x < frame_w; x++) dst[x] = src[x] | 0xFF000000u;
  }

  VkCommandBuffer c0 = s_vk.vk.cmd[0], c1 = s_vk.vk.cmd[1];
  if (!begin(0) || !begin(1)) {
    image_setup_failed();
    return false;
  }
  // Starting from the tracked layout: UNDEFINED on a fresh image discards contents that the copy
  // overwrites in full anyway.
  vk_barrier(c0, s_vk.vk.input, s_vk.vk.input_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
             VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
  VkBufferImageCopy region = {};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {(uint32_t)frame_w, (uint32_t)frame_h, 1};
  s_vk.vk.vkCmdCopyBufferToImage(c0, s_vk.vk.staging, s_vk.vk.input, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  vk_barrier(c0, s_vk.vk.input, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
             VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
             VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
  // The output moves from SHADER_READ_ONLY, where ensure_output and the previous frame left it, to
  // the attachment layout the chain renders in.
  vk_barrier(c0, s_vk.vk.output, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
             VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
             VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);

  libra_image_vk_t input = {(uint64_t)s_vk.vk.input, VK_FORMAT_B8G8R8A8_UNORM, (uint32_t)frame_w, (uint32_t)frame_h};
  libra_image_vk_t output = {(uint64_t)s_vk.vk.output, VK_FORMAT_B8G8R8A8_UNORM, (uint32_t)picture_w,
                             (uint32_t)picture_h};
  libra_viewport_t viewport = {0.0f, 0.0f, (uint32_t)picture_w, (uint32_t)picture_h};
  // The counter advances even when the frame call fails.
  libra_error_t e = g_libra.fn.libra_vk_filter_chain_frame(&s_vk.vk.chain, c1, (size_t)g_libra.frame_count++, input,
                                                            output, &viewport, nullptr, nullptr);
  // Recorded in c1 after the chain's commands, so SDL finds the output ready for sampling again.
  vk_barrier(c1, s_vk.vk.output, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
             VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
             VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
  // c1 is ended even if ending c0 failed; both results feed `ended`.
  bool ended = s_vk.vk.vkEndCommandBuffer(c0) == VK_SUCCESS;
  ended = s_vk.vk.vkEndCommandBuffer(c1) == VK_SUCCESS && ended;
  // A failed frame call submits nothing: the images keep their layouts.
  VkResult r = VK_SUCCESS;
  if (!e) {
    r = ended ? submit_and_wait(2) : VK_ERROR_UNKNOWN;
    // input_layout changes only after a submission that has completed, so a failure leaves the
    // tracked layout true.
    if (r == VK_SUCCESS) s_vk.vk.input_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  }
  if (!e && r == VK_SUCCESS) {
    *out_texture = s_vk.vk.output_texture;
    return true;
  }
  if (e) {
    kro_libra_fail("Vulkan frame", e);
  } else {
    KroLibra_Log("Vulkan: frame submit failed (VkResult %d)", (int)r);
    kro_libra_outcome(-1, "Vulkan frame submit failed (%d)", (int)r);
  }
  // After either failure the queue goes idle and the chain and paths are dropped, so the frame
  // presents unshaded and nothing is retried until a preset is set again.
  s_vk.vk.vkQueueWaitIdle(s_vk.vk.queue);
  free_chain();
  kro_libra_clear_paths();
  return false;
}
