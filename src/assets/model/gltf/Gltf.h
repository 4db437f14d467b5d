#pragma once
/// The engine's glTF 2.0 reader: JSON ".gltf" with external or data-URI
/// buffers, and binary ".glb". It turns a file into a `cgltf_data` document
/// of plain records that point at each other (a node at its mesh, a
/// primitive's attribute at its accessor, an accessor at its buffer view),
/// loads the buffers, and reads accessor elements as floats, unsigned
/// integers or indices, unpacking normalized and quantized components.
///
/// What is read: the asset version, extensionsUsed/Required, buffers, buffer
/// views, accessors (sparse ones expanded on read), images,
/// samplers, textures (with their WebP and KTX2 sources), materials (metal-
/// roughness, specular-glossiness, emissive strength, unlit, texture
/// transforms), meshes with morph targets and "targetNames", skins, cameras
/// and punctual lights (counted, not read further), nodes, scenes,
/// animations, and every object's "extras" as JSON text. glTF 1.0 files are
/// refused; a document is refused when an index points at nothing or a node
/// has two parents, so every pointer in a parsed document is valid.
///
/// Ownership: `cgltf_parse`/`cgltf_parse_file` make a document that the
/// caller releases with `cgltf_free`, which also releases the file bytes and
/// the loaded buffers through the file options' release function. Records
/// and strings stay valid until then. A document may be used by one thread at
/// a time; separate documents are independent.
///
/// Safety: accessor reads never leave their buffer view, their buffer or the
/// loaded bytes. `cgltf_load_buffers` refuses buffers shorter than their
/// declared length, views outside their buffer, accessors outside their
/// view and sparse substitutions that are out of order or outside their
/// views, so the element counts of a loaded document can be trusted.
///
/// Caps: an accessor without data behind it (no view: zeros, or zeros under
/// sparse substitutions) claims at most 2^24 elements; a data URI's declared
/// length must fit its base64 text before anything is allocated; JSON nests
/// at most 512 levels (Json::parse). The element counts themselves size
/// nothing in the reader: callers bound what they build from them.

#include <cstddef>
#include <cstdint>
#include <string>

using cgltf_size = size_t;
using cgltf_float = float;
using cgltf_int = int;
using cgltf_uint = unsigned int;
using cgltf_bool = int;

enum cgltf_file_type { cgltf_file_type_invalid, cgltf_file_type_gltf, cgltf_file_type_glb };

enum cgltf_result {
    cgltf_result_success,
    cgltf_result_data_too_short,
    cgltf_result_unknown_format,
    cgltf_result_invalid_json,
    cgltf_result_invalid_gltf,
    cgltf_result_invalid_options,
    cgltf_result_file_not_found,
    cgltf_result_io_error,
    cgltf_result_out_of_memory,
    cgltf_result_legacy_gltf,
};

struct cgltf_memory_options {
    void* (*alloc_func)(void* user, cgltf_size size) = nullptr; ///< null: malloc
    void (*free_func)(void* user, void* ptr) = nullptr; ///< null: free
    void* user_data = nullptr;
};

struct cgltf_file_options;
using cgltf_read_func = cgltf_result (*)(const cgltf_memory_options* memory, const cgltf_file_options* file,
                                         const char* path, cgltf_size* size, void** data);
using cgltf_release_func = void (*)(const cgltf_memory_options* memory, const cgltf_file_options* file, void* data);

struct cgltf_file_options {
    cgltf_read_func read = nullptr; ///< null: the whole file through stdio, buffer from the memory options
    cgltf_release_func release = nullptr; ///< null: the memory options' free
    void* user_data = nullptr;
};

struct cgltf_options {
    cgltf_file_type type = cgltf_file_type_invalid; ///< invalid: told by the leading bytes
    cgltf_size json_token_count = 0; ///< unused; kept for the familiar shape
    cgltf_memory_options memory;
    cgltf_file_options file;
};

enum cgltf_buffer_view_type {
    cgltf_buffer_view_type_invalid,
    cgltf_buffer_view_type_indices,
    cgltf_buffer_view_type_vertices
};

enum cgltf_attribute_type {
    cgltf_attribute_type_invalid,
    cgltf_attribute_type_position,
    cgltf_attribute_type_normal,
    cgltf_attribute_type_tangent,
    cgltf_attribute_type_texcoord,
    cgltf_attribute_type_color,
    cgltf_attribute_type_joints,
    cgltf_attribute_type_weights,
    cgltf_attribute_type_custom,
};

enum cgltf_component_type {
    cgltf_component_type_invalid,
    cgltf_component_type_r_8, ///< BYTE
    cgltf_component_type_r_8u, ///< UNSIGNED_BYTE
    cgltf_component_type_r_16, ///< SHORT
    cgltf_component_type_r_16u, ///< UNSIGNED_SHORT
    cgltf_component_type_r_32u, ///< UNSIGNED_INT
    cgltf_component_type_r_32f, ///< FLOAT
};

enum cgltf_type {
    cgltf_type_invalid,
    cgltf_type_scalar,
    cgltf_type_vec2,
    cgltf_type_vec3,
    cgltf_type_vec4,
    cgltf_type_mat2,
    cgltf_type_mat3,
    cgltf_type_mat4,
};

enum cgltf_primitive_type {
    cgltf_primitive_type_points,
    cgltf_primitive_type_lines,
    cgltf_primitive_type_line_loop,
    cgltf_primitive_type_line_strip,
    cgltf_primitive_type_triangles,
    cgltf_primitive_type_triangle_strip,
    cgltf_primitive_type_triangle_fan,
};

enum cgltf_alpha_mode { cgltf_alpha_mode_opaque, cgltf_alpha_mode_mask, cgltf_alpha_mode_blend };

enum cgltf_animation_path_type {
    cgltf_animation_path_type_invalid,
    cgltf_animation_path_type_translation,
    cgltf_animation_path_type_rotation,
    cgltf_animation_path_type_scale,
    cgltf_animation_path_type_weights,
};

enum cgltf_interpolation_type {
    cgltf_interpolation_type_linear,
    cgltf_interpolation_type_step,
    cgltf_interpolation_type_cubic_spline,
};

/// An object's "extras": its JSON text (null when the object has none).
struct cgltf_extras {
    cgltf_size start_offset = 0; ///< unused (the text is re-serialised)
    cgltf_size end_offset = 0;
    char* data = nullptr;
};

struct cgltf_buffer {
    char* name = nullptr;
    cgltf_size size = 0; ///< the declared byteLength
    char* uri = nullptr;
    void* data = nullptr; ///< set by cgltf_load_buffers; at least size bytes
    cgltf_extras extras;
};

struct cgltf_buffer_view {
    char* name = nullptr;
    cgltf_buffer* buffer = nullptr;
    cgltf_size offset = 0; ///< bytes into the buffer
    cgltf_size size = 0; ///< bytes
    cgltf_size stride = 0; ///< 0: elements tightly packed
    cgltf_buffer_view_type type = cgltf_buffer_view_type_invalid;
    void* data = nullptr; ///< unused: views always read from their buffer
    cgltf_bool has_meshopt_compression = 0;
    cgltf_extras extras;
};

/// The substitutions of a sparse accessor: `count` strictly increasing
/// element indices and as many tightly packed values, each in its own view.
struct cgltf_accessor_sparse {
    cgltf_size count = 0;
    cgltf_buffer_view* indices_buffer_view = nullptr;
    cgltf_size indices_byte_offset = 0;
    cgltf_component_type indices_component_type = cgltf_component_type_invalid; ///< 8, 16 or 32-bit unsigned
    cgltf_buffer_view* values_buffer_view = nullptr;
    cgltf_size values_byte_offset = 0;
};

struct cgltf_accessor {
    char* name = nullptr;
    cgltf_component_type component_type = cgltf_component_type_invalid;
    cgltf_bool normalized = 0;
    cgltf_type type = cgltf_type_invalid;
    cgltf_size offset = 0; ///< bytes into the view
    cgltf_size count = 0; ///< elements
    cgltf_size stride = 0; ///< bytes between elements (the view's, else the element size)
    cgltf_buffer_view* buffer_view = nullptr; ///< null: every element reads as zeros
    cgltf_bool has_min = 0;
    cgltf_float min[16] = {};
    cgltf_bool has_max = 0;
    cgltf_float max[16] = {};
    cgltf_bool is_sparse = 0; ///< reads apply `sparse` over the base data (or zeros)
    cgltf_accessor_sparse sparse;
    cgltf_extras extras;
};

struct cgltf_attribute {
    char* name = nullptr;
    cgltf_attribute_type type = cgltf_attribute_type_invalid;
    cgltf_int index = 0; ///< the set number: TEXCOORD_1 has index 1
    cgltf_accessor* data = nullptr;
};

struct cgltf_image {
    char* name = nullptr;
    char* uri = nullptr;
    cgltf_buffer_view* buffer_view = nullptr;
    char* mime_type = nullptr;
    cgltf_extras extras;
};

struct cgltf_sampler {
    char* name = nullptr;
    cgltf_int mag_filter = 0; ///< GL enum, 0 when not given
    cgltf_int min_filter = 0;
    cgltf_int wrap_s = 10497; ///< GL_REPEAT
    cgltf_int wrap_t = 10497;
    cgltf_extras extras;
};

struct cgltf_texture {
    char* name = nullptr;
    cgltf_image* image = nullptr;
    cgltf_sampler* sampler = nullptr;
    cgltf_bool has_basisu = 0;
    cgltf_image* basisu_image = nullptr;
    cgltf_bool has_webp = 0;
    cgltf_image* webp_image = nullptr;
    cgltf_extras extras;
};

struct cgltf_texture_transform {
    cgltf_float offset[2] = {0, 0};
    cgltf_float rotation = 0; ///< radians
    cgltf_float scale[2] = {1, 1};
    cgltf_bool has_texcoord = 0;
    cgltf_int texcoord = 0;
};

struct cgltf_texture_view {
    cgltf_texture* texture = nullptr;
    cgltf_int texcoord = 0;
    cgltf_float scale = 1; ///< normal scale or occlusion strength
    cgltf_bool has_transform = 0;
    cgltf_texture_transform transform;
};

struct cgltf_pbr_metallic_roughness {
    cgltf_texture_view base_color_texture;
    cgltf_texture_view metallic_roughness_texture;
    cgltf_float base_color_factor[4] = {1, 1, 1, 1};
    cgltf_float metallic_factor = 1;
    cgltf_float roughness_factor = 1;
};

struct cgltf_pbr_specular_glossiness {
    cgltf_texture_view diffuse_texture;
    cgltf_texture_view specular_glossiness_texture;
    cgltf_float diffuse_factor[4] = {1, 1, 1, 1};
    cgltf_float specular_factor[3] = {1, 1, 1};
    cgltf_float glossiness_factor = 1;
};

struct cgltf_emissive_strength {
    cgltf_float emissive_strength = 1;
};

struct cgltf_material {
    char* name = nullptr;
    cgltf_bool has_pbr_metallic_roughness = 0;
    cgltf_bool has_pbr_specular_glossiness = 0;
    cgltf_bool has_emissive_strength = 0;
    cgltf_pbr_metallic_roughness pbr_metallic_roughness;
    cgltf_pbr_specular_glossiness pbr_specular_glossiness;
    cgltf_emissive_strength emissive_strength;
    cgltf_texture_view normal_texture;
    cgltf_texture_view occlusion_texture;
    cgltf_texture_view emissive_texture;
    cgltf_float emissive_factor[3] = {0, 0, 0};
    cgltf_alpha_mode alpha_mode = cgltf_alpha_mode_opaque;
    cgltf_float alpha_cutoff = 0.5f;
    cgltf_bool double_sided = 0;
    cgltf_bool unlit = 0;
    cgltf_extras extras;
};

struct cgltf_morph_target {
    cgltf_attribute* attributes = nullptr;
    cgltf_size attributes_count = 0;
};

struct cgltf_primitive {
    cgltf_primitive_type type = cgltf_primitive_type_triangles;
    cgltf_accessor* indices = nullptr;
    cgltf_material* material = nullptr;
    cgltf_attribute* attributes = nullptr;
    cgltf_size attributes_count = 0;
    cgltf_morph_target* targets = nullptr;
    cgltf_size targets_count = 0;
    cgltf_bool has_draco_mesh_compression = 0;
    cgltf_extras extras;
};

struct cgltf_mesh {
    char* name = nullptr;
    cgltf_primitive* primitives = nullptr;
    cgltf_size primitives_count = 0;
    cgltf_float* weights = nullptr;
    cgltf_size weights_count = 0;
    char** target_names = nullptr; ///< from the extras' "targetNames"
    cgltf_size target_names_count = 0;
    cgltf_extras extras;
};

struct cgltf_node;

struct cgltf_skin {
    char* name = nullptr;
    cgltf_node** joints = nullptr;
    cgltf_size joints_count = 0;
    cgltf_node* skeleton = nullptr;
    cgltf_accessor* inverse_bind_matrices = nullptr;
    cgltf_extras extras;
};

struct cgltf_camera {
    char* name = nullptr;
    cgltf_extras extras;
};

struct cgltf_light {
    char* name = nullptr;
};

struct cgltf_node {
    char* name = nullptr;
    cgltf_node* parent = nullptr;
    cgltf_node** children = nullptr;
    cgltf_size children_count = 0;
    cgltf_skin* skin = nullptr;
    cgltf_mesh* mesh = nullptr;
    cgltf_camera* camera = nullptr;
    cgltf_light* light = nullptr;
    cgltf_float* weights = nullptr;
    cgltf_size weights_count = 0;
    cgltf_bool has_translation = 0;
    cgltf_bool has_rotation = 0;
    cgltf_bool has_scale = 0;
    cgltf_bool has_matrix = 0;
    cgltf_float translation[3] = {0, 0, 0};
    cgltf_float rotation[4] = {0, 0, 0, 1}; ///< x, y, z, w
    cgltf_float scale[3] = {1, 1, 1};
    cgltf_float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; ///< column-major
    cgltf_extras extras;
};

struct cgltf_scene {
    char* name = nullptr;
    cgltf_node** nodes = nullptr;
    cgltf_size nodes_count = 0;
    cgltf_extras extras;
};

struct cgltf_animation_sampler {
    cgltf_accessor* input = nullptr;
    cgltf_accessor* output = nullptr;
    cgltf_interpolation_type interpolation = cgltf_interpolation_type_linear;
};

struct cgltf_animation_channel {
    cgltf_animation_sampler* sampler = nullptr;
    cgltf_node* target_node = nullptr;
    cgltf_animation_path_type target_path = cgltf_animation_path_type_invalid;
};

struct cgltf_animation {
    char* name = nullptr;
    cgltf_animation_sampler* samplers = nullptr;
    cgltf_size samplers_count = 0;
    cgltf_animation_channel* channels = nullptr;
    cgltf_size channels_count = 0;
    cgltf_extras extras;
};

struct cgltf_asset {
    char* version = nullptr;
    char* generator = nullptr;
    cgltf_extras extras;
};

struct cgltf_storage;

struct cgltf_data {
    cgltf_file_type file_type = cgltf_file_type_invalid;
    void* file_data = nullptr; ///< the file bytes when read by cgltf_parse_file
    cgltf_asset asset;
    cgltf_mesh* meshes = nullptr;
    cgltf_size meshes_count = 0;
    cgltf_material* materials = nullptr;
    cgltf_size materials_count = 0;
    cgltf_accessor* accessors = nullptr;
    cgltf_size accessors_count = 0;
    cgltf_buffer_view* buffer_views = nullptr;
    cgltf_size buffer_views_count = 0;
    cgltf_buffer* buffers = nullptr;
    cgltf_size buffers_count = 0;
    cgltf_image* images = nullptr;
    cgltf_size images_count = 0;
    cgltf_texture* textures = nullptr;
    cgltf_size textures_count = 0;
    cgltf_sampler* samplers = nullptr;
    cgltf_size samplers_count = 0;
    cgltf_skin* skins = nullptr;
    cgltf_size skins_count = 0;
    cgltf_camera* cameras = nullptr;
    cgltf_size cameras_count = 0;
    cgltf_light* lights = nullptr;
    cgltf_size lights_count = 0;
    cgltf_node* nodes = nullptr;
    cgltf_size nodes_count = 0;
    cgltf_scene* scenes = nullptr;
    cgltf_size scenes_count = 0;
    cgltf_scene* scene = nullptr;
    cgltf_animation* animations = nullptr;
    cgltf_size animations_count = 0;
    cgltf_extras extras;
    char** extensions_used = nullptr;
    cgltf_size extensions_used_count = 0;
    char** extensions_required = nullptr;
    cgltf_size extensions_required_count = 0;
    const char* json = nullptr; ///< the JSON text (inside the file bytes)
    cgltf_size json_size = 0;
    const void* bin = nullptr; ///< the GLB binary chunk, null for JSON files
    cgltf_size bin_size = 0;
    cgltf_memory_options memory;
    cgltf_file_options file;
    cgltf_storage* storage = nullptr; ///< the records' memory
};

/// Parses a document from bytes that must outlive it (a GLB's binary chunk
/// and the JSON text stay inside them). On failure `*out_data` is null.
cgltf_result cgltf_parse(const cgltf_options* options, const void* data, cgltf_size size, cgltf_data** out_data);
/// Reads the file through the file options and parses it; the document owns
/// the bytes.
cgltf_result cgltf_parse_file(const cgltf_options* options, const char* path, cgltf_data** out_data);
/// Loads every buffer: the GLB chunk, data URIs, and files relative to
/// `gltf_path`'s folder (through the file options). Then checks that every
/// view and accessor lies inside the loaded bytes.
cgltf_result cgltf_load_buffers(const cgltf_options* options, cgltf_data* data, const char* gltf_path);
/// Releases the document, its loaded buffers and its file bytes. Null is fine.
void cgltf_free(cgltf_data* data);

/// Components per element: 1 for scalar up to 16 for mat4.
cgltf_size cgltf_num_components(cgltf_type type);
/// Element `index` as floats (normalized integers unpacked, plain integers
/// converted), sparse substitutions applied. False for an index past the
/// count, a short `element_size` or bytes outside the data; an accessor
/// without a view reads zeros where no substitution replaces them.
cgltf_bool cgltf_accessor_read_float(const cgltf_accessor* accessor, cgltf_size index, cgltf_float* out,
                                     cgltf_size element_size);
/// Element `index` as unsigned integers (signed components cast, float
/// components read as 0); false for matrices and as cgltf_accessor_read_float.
cgltf_bool cgltf_accessor_read_uint(const cgltf_accessor* accessor, cgltf_size index, cgltf_uint* out,
                                    cgltf_size element_size);
/// The first component of element `index` as an index; 0 when it cannot be
/// read.
cgltf_size cgltf_accessor_read_index(const cgltf_accessor* accessor, cgltf_size index);

/// A sentence about the last failure of parse or load on this thread (empty
/// after a success): which object was wrong and how.
const char* cgltf_last_error();

/// The URI decoding of the files a glTF document names: "%" followed by two
/// hexadecimal digits becomes that byte; everything else stays as it is.
std::string gltfDecodeUri(const char* uri);
