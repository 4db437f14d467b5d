// Fuzzes the glTF reader: the input is a ".gltf" or ".glb" file in memory.
// It is parsed, its buffers are loaded (data URIs and the GLB chunk; every
// external file is refused, so no input reads the disk), and every accessor
// is read element by element as floats, unsigned integers and indices.

#include "assets/model/gltf/Gltf.h"

#include <cstdint>
#include <cstring>

namespace {

// Elements read per accessor, to keep each run fast; the bounds checks
// behave the same at any index.
constexpr cgltf_size MaxElements = 4096;

cgltf_result refuseFiles(const cgltf_memory_options*, const cgltf_file_options*, const char*, cgltf_size*, void**) {
    return cgltf_result_file_not_found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    cgltf_options options;
    options.file.read = refuseFiles;
    cgltf_data* data = nullptr;
    if (cgltf_parse(&options, bytes, size, &data) != cgltf_result_success)
        return 0;
    if (cgltf_load_buffers(&options, data, "model.gltf") == cgltf_result_success) {
        float f[16];
        cgltf_uint u[16];
        volatile float sink = 0;
        for (cgltf_size a = 0; a < data->accessors_count; ++a) {
            const cgltf_accessor* accessor = &data->accessors[a];
            cgltf_size count = accessor->count < MaxElements ? accessor->count : MaxElements;
            for (cgltf_size i = 0; i <= count; ++i) {
                if (cgltf_accessor_read_float(accessor, i, f, 16))
                    sink = sink + f[0];
                if (cgltf_accessor_read_uint(accessor, i, u, 16))
                    sink = sink + float(u[0]);
                sink = sink + float(cgltf_accessor_read_index(accessor, i));
            }
        }
    }
    cgltf_free(data);
    return 0;
}
