#pragma once

// The values of the uvMode choice, in the order the description appends its options. Any other value
// draws no mode: the CPU bands keep the background copy and the GPU runs the passthrough.
inline constexpr int kUVModeWireframe = 0;
inline constexpr int kUVModeUnwrap = 1;
inline constexpr int kUVModeRewrap = 2;
