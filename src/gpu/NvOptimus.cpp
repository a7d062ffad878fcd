// Hybrid-graphics drivers read this exported value and run the process on the discrete NVIDIA GPU.
#if defined(_WIN32)
#define VELMAR_EXPORT_DATA __declspec(dllexport)
#else
#define VELMAR_EXPORT_DATA __attribute__((visibility("default")))
#endif

extern "C" {
VELMAR_EXPORT_DATA int NvOptimusEnablementCuda = 1;
}
