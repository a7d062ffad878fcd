/* OpenCL without linking it: every OpenCL 1.2 entry point of <CL/cl.h>, resolved from the system's
   OpenCL library (OpenCL.dll, libOpenCL.so.1) on first use. On a machine without OpenCL the calls fail like an ICD loader with
   no platform (CL_PLATFORM_NOT_FOUND_KHR, or CL_INVALID_OPERATION through errcode_ret), so code built
   against OpenCL runs everywhere and simply finds no device.
   Generated once from the Khronos declarations; the table below is the whole of it. */
#include "OpenCLLoaderTable.h"

/* Usually the first OpenCL call a program makes, so its fallback decides whether code sees "no
   OpenCL" at all. When the lookup for this name yields null, neither platforms nor num_platforms
   is written, so a caller must test the returned status instead of reading a count it may have
   left uninitialised. */
CL_API_ENTRY cl_int CL_API_CALL clGetPlatformIDs(cl_uint num_entries, cl_platform_id * platforms, cl_uint * num_platforms)
{
    /* The pointer type repeats the cl.h signature including CL_API_CALL, so the call uses the
       calling convention the library's export expects. Every wrapper below has this shape, and a
       typedef that drifted from the declaration would still compile but pass arguments wrongly. */
    typedef cl_int(CL_API_CALL * Fn)(cl_uint num_entries, cl_platform_id * platforms, cl_uint * num_platforms);
    /* The lookup receives this wrapper's own number and name. A null answer, as on a machine
       without OpenCL, selects the fallback below; a non-null one is called with the arguments
       exactly as received. */
    Fn fn = (Fn)velmarOpenCLSymbol(0, "clGetPlatformIDs");
    if (fn)
        return fn(num_entries, platforms, num_platforms);
    /* The one wrapper answering CL_PLATFORM_NOT_FOUND_KHR. That status lets callers treat a
       missing library exactly like an installed loader that found zero platforms, while every
       other fallback reports CL_INVALID_OPERATION. */
    return CL_PLATFORM_NOT_FOUND_KHR;
}

/* Status-only fallback: param_value and param_value_size_ret stay as the caller left them. In the
   usual pair of calls, first for the size and then for the data, the first one fails, so the
   caller must not size a buffer from the unset length. */
CL_API_ENTRY cl_int CL_API_CALL clGetPlatformInfo(cl_platform_id platform, cl_platform_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_platform_id platform, cl_platform_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(1, "clGetPlatformInfo");
    if (fn)
        return fn(platform, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* A missing entry point gives CL_INVALID_OPERATION, not CL_DEVICE_NOT_FOUND, and num_devices is
   left unwritten. Code that treats only CL_DEVICE_NOT_FOUND as "no device" has to stop on this
   status too. */
CL_API_ENTRY cl_int CL_API_CALL clGetDeviceIDs(cl_platform_id platform, cl_device_type device_type, cl_uint num_entries, cl_device_id * devices, cl_uint * num_devices)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_platform_id platform, cl_device_type device_type, cl_uint num_entries, cl_device_id * devices, cl_uint * num_devices);
    Fn fn = (Fn)velmarOpenCLSymbol(2, "clGetDeviceIDs");
    if (fn)
        return fn(platform, device_type, num_entries, devices, num_devices);
    return CL_INVALID_OPERATION;
}

/* Same contract as the other info queries: on the fallback nothing is written to param_value or
   param_value_size_ret. */
CL_API_ENTRY cl_int CL_API_CALL clGetDeviceInfo(cl_device_id device, cl_device_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_device_id device, cl_device_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(3, "clGetDeviceInfo");
    if (fn)
        return fn(device, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* Creates devices yet returns a status, so there is no errcode_ret. On the fallback, out_devices
   and num_devices_ret keep whatever the caller put there. */
CL_API_ENTRY cl_int CL_API_CALL clCreateSubDevices(cl_device_id in_device, const cl_device_partition_property * properties, cl_uint num_devices, cl_device_id * out_devices, cl_uint * num_devices_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_device_id in_device, const cl_device_partition_property * properties, cl_uint num_devices, cl_device_id * out_devices, cl_uint * num_devices_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(4, "clCreateSubDevices");
    if (fn)
        return fn(in_device, properties, num_devices, out_devices, num_devices_ret);
    return CL_INVALID_OPERATION;
}

/* Reference counting passes straight to the library. Without the entry point, the device's count
   is not changed and the caller gets CL_INVALID_OPERATION. */
CL_API_ENTRY cl_int CL_API_CALL clRetainDevice(cl_device_id device)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_device_id device);
    Fn fn = (Fn)velmarOpenCLSymbol(5, "clRetainDevice");
    if (fn)
        return fn(device);
    return CL_INVALID_OPERATION;
}

/* The matching release. A failure here leaves the reference count as it was, so cleanup code that
   ignores the status simply releases nothing. */
CL_API_ENTRY cl_int CL_API_CALL clReleaseDevice(cl_device_id device)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_device_id device);
    Fn fn = (Fn)velmarOpenCLSymbol(6, "clReleaseDevice");
    if (fn)
        return fn(device);
    return CL_INVALID_OPERATION;
}

/* Object creators differ from status calls. On the fallback, CL_INVALID_OPERATION reaches the
   caller only through errcode_ret, and only if one was passed, while the result is always NULL.
   Testing the returned context for NULL is therefore the check that works in every case. */
CL_API_ENTRY cl_context CL_API_CALL clCreateContext(const cl_context_properties * properties, cl_uint num_devices, const cl_device_id * devices, void (CL_CALLBACK * pfn_notify)(const char * errinfo, const void * private_info, size_t cb, void * user_data), void * user_data, cl_int * errcode_ret)
{
    typedef cl_context(CL_API_CALL * Fn)(const cl_context_properties * properties, cl_uint num_devices, const cl_device_id * devices, void (CL_CALLBACK * pfn_notify)(const char * errinfo, const void * private_info, size_t cb, void * user_data), void * user_data, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(7, "clCreateContext");
    if (fn)
        return fn(properties, num_devices, devices, pfn_notify, user_data, errcode_ret);
    /* Without a library, pfn_notify is never stored, so no error report will ever arrive for this
       context. errcode_ret is optional in OpenCL, hence the null test before writing through it. */
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Same creator contract as clCreateContext. The device_type filter is never applied, so no devices
   are looked up when the entry point is absent. */
CL_API_ENTRY cl_context CL_API_CALL clCreateContextFromType(const cl_context_properties * properties, cl_device_type device_type, void (CL_CALLBACK * pfn_notify)(const char * errinfo, const void * private_info, size_t cb, void * user_data), void * user_data, cl_int * errcode_ret)
{
    typedef cl_context(CL_API_CALL * Fn)(const cl_context_properties * properties, cl_device_type device_type, void (CL_CALLBACK * pfn_notify)(const char * errinfo, const void * private_info, size_t cb, void * user_data), void * user_data, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(8, "clCreateContextFromType");
    if (fn)
        return fn(properties, device_type, pfn_notify, user_data, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Forwards the retain; the fallback leaves the context's count unchanged. */
CL_API_ENTRY cl_int CL_API_CALL clRetainContext(cl_context context)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_context context);
    Fn fn = (Fn)velmarOpenCLSymbol(9, "clRetainContext");
    if (fn)
        return fn(context);
    return CL_INVALID_OPERATION;
}

/* Forwards the release; on the fallback nothing is freed and the status is CL_INVALID_OPERATION. */
CL_API_ENTRY cl_int CL_API_CALL clReleaseContext(cl_context context)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_context context);
    Fn fn = (Fn)velmarOpenCLSymbol(10, "clReleaseContext");
    if (fn)
        return fn(context);
    return CL_INVALID_OPERATION;
}

/* Info query with the shared contract: the output buffer and the size pointer are untouched on the
   fallback. */
CL_API_ENTRY cl_int CL_API_CALL clGetContextInfo(cl_context context, cl_context_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_context context, cl_context_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(11, "clGetContextInfo");
    if (fn)
        return fn(context, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* Queue retain, forwarded unchanged; the fallback alters no count. */
CL_API_ENTRY cl_int CL_API_CALL clRetainCommandQueue(cl_command_queue command_queue)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue);
    Fn fn = (Fn)velmarOpenCLSymbol(12, "clRetainCommandQueue");
    if (fn)
        return fn(command_queue);
    return CL_INVALID_OPERATION;
}

/* Queue release; a failed lookup frees nothing and returns CL_INVALID_OPERATION. */
CL_API_ENTRY cl_int CL_API_CALL clReleaseCommandQueue(cl_command_queue command_queue)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue);
    Fn fn = (Fn)velmarOpenCLSymbol(13, "clReleaseCommandQueue");
    if (fn)
        return fn(command_queue);
    return CL_INVALID_OPERATION;
}

/* On the fallback, neither param_value nor param_value_size_ret is written. */
CL_API_ENTRY cl_int CL_API_CALL clGetCommandQueueInfo(cl_command_queue command_queue, cl_command_queue_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_command_queue_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(14, "clGetCommandQueueInfo");
    if (fn)
        return fn(command_queue, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* On the fallback, host_ptr is neither read nor copied, whatever the flags say. The buffer comes
   back NULL, with the error sent through errcode_ret when one is given. */
CL_API_ENTRY cl_mem CL_API_CALL clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void * host_ptr, cl_int * errcode_ret)
{
    typedef cl_mem(CL_API_CALL * Fn)(cl_context context, cl_mem_flags flags, size_t size, void * host_ptr, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(15, "clCreateBuffer");
    if (fn)
        return fn(context, flags, size, host_ptr, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Creator contract as above; the parent buffer is not touched and buffer_create_info is not read. */
CL_API_ENTRY cl_mem CL_API_CALL clCreateSubBuffer(cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type buffer_create_type, const void * buffer_create_info, cl_int * errcode_ret)
{
    typedef cl_mem(CL_API_CALL * Fn)(cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type buffer_create_type, const void * buffer_create_info, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(16, "clCreateSubBuffer");
    if (fn)
        return fn(buffer, flags, buffer_create_type, buffer_create_info, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Creator contract as above; image_format and image_desc are not read on the fallback. */
CL_API_ENTRY cl_mem CL_API_CALL clCreateImage(cl_context context, cl_mem_flags flags, const cl_image_format * image_format, const cl_image_desc * image_desc, void * host_ptr, cl_int * errcode_ret)
{
    typedef cl_mem(CL_API_CALL * Fn)(cl_context context, cl_mem_flags flags, const cl_image_format * image_format, const cl_image_desc * image_desc, void * host_ptr, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(17, "clCreateImage");
    if (fn)
        return fn(context, flags, image_format, image_desc, host_ptr, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Retain of a memory object; a failed lookup changes no count. */
CL_API_ENTRY cl_int CL_API_CALL clRetainMemObject(cl_mem memobj)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_mem memobj);
    Fn fn = (Fn)velmarOpenCLSymbol(18, "clRetainMemObject");
    if (fn)
        return fn(memobj);
    return CL_INVALID_OPERATION;
}

/* Release of a memory object. A failed lookup frees nothing, so no destructor callback can fire
   from this call. */
CL_API_ENTRY cl_int CL_API_CALL clReleaseMemObject(cl_mem memobj)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_mem memobj);
    Fn fn = (Fn)velmarOpenCLSymbol(19, "clReleaseMemObject");
    if (fn)
        return fn(memobj);
    return CL_INVALID_OPERATION;
}

/* num_image_formats is left unwritten on the fallback, so a caller that sizes its format array
   from it must check the status first. */
CL_API_ENTRY cl_int CL_API_CALL clGetSupportedImageFormats(cl_context context, cl_mem_flags flags, cl_mem_object_type image_type, cl_uint num_entries, cl_image_format * image_formats, cl_uint * num_image_formats)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_context context, cl_mem_flags flags, cl_mem_object_type image_type, cl_uint num_entries, cl_image_format * image_formats, cl_uint * num_image_formats);
    Fn fn = (Fn)velmarOpenCLSymbol(20, "clGetSupportedImageFormats");
    if (fn)
        return fn(context, flags, image_type, num_entries, image_formats, num_image_formats);
    return CL_INVALID_OPERATION;
}

/* Info query; the fallback writes nothing through either output pointer. */
CL_API_ENTRY cl_int CL_API_CALL clGetMemObjectInfo(cl_mem memobj, cl_mem_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_mem memobj, cl_mem_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(21, "clGetMemObjectInfo");
    if (fn)
        return fn(memobj, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* Image info query with the same untouched-outputs fallback. */
CL_API_ENTRY cl_int CL_API_CALL clGetImageInfo(cl_mem image, cl_image_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_mem image, cl_image_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(22, "clGetImageInfo");
    if (fn)
        return fn(image, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* On the fallback, pfn_notify is never registered and will never run for memobj. Any cleanup tied
   to user_data is then the caller's to do when this returns an error. */
CL_API_ENTRY cl_int CL_API_CALL clSetMemObjectDestructorCallback(cl_mem memobj, void (CL_CALLBACK * pfn_notify)(cl_mem memobj, void * user_data), void * user_data)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_mem memobj, void (CL_CALLBACK * pfn_notify)(cl_mem memobj, void * user_data), void * user_data);
    Fn fn = (Fn)velmarOpenCLSymbol(23, "clSetMemObjectDestructorCallback");
    if (fn)
        return fn(memobj, pfn_notify, user_data);
    return CL_INVALID_OPERATION;
}

/* Sampler retain; the fallback changes no count. */
CL_API_ENTRY cl_int CL_API_CALL clRetainSampler(cl_sampler sampler)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_sampler sampler);
    Fn fn = (Fn)velmarOpenCLSymbol(24, "clRetainSampler");
    if (fn)
        return fn(sampler);
    return CL_INVALID_OPERATION;
}

/* Sampler release; the fallback frees nothing. */
CL_API_ENTRY cl_int CL_API_CALL clReleaseSampler(cl_sampler sampler)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_sampler sampler);
    Fn fn = (Fn)velmarOpenCLSymbol(25, "clReleaseSampler");
    if (fn)
        return fn(sampler);
    return CL_INVALID_OPERATION;
}

/* Info query; outputs are untouched on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clGetSamplerInfo(cl_sampler sampler, cl_sampler_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_sampler sampler, cl_sampler_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(26, "clGetSamplerInfo");
    if (fn)
        return fn(sampler, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* Creator contract: on the fallback the source strings and lengths are not read and the result is
   NULL. */
CL_API_ENTRY cl_program CL_API_CALL clCreateProgramWithSource(cl_context context, cl_uint count, const char ** strings, const size_t * lengths, cl_int * errcode_ret)
{
    typedef cl_program(CL_API_CALL * Fn)(cl_context context, cl_uint count, const char ** strings, const size_t * lengths, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(27, "clCreateProgramWithSource");
    if (fn)
        return fn(context, count, strings, lengths, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Of its two error outputs, only errcode_ret is written on the fallback. The per-device
   binary_status array keeps whatever the caller stored, so it must not be inspected after a NULL
   result. */
CL_API_ENTRY cl_program CL_API_CALL clCreateProgramWithBinary(cl_context context, cl_uint num_devices, const cl_device_id * device_list, const size_t * lengths, const unsigned char ** binaries, cl_int * binary_status, cl_int * errcode_ret)
{
    typedef cl_program(CL_API_CALL * Fn)(cl_context context, cl_uint num_devices, const cl_device_id * device_list, const size_t * lengths, const unsigned char ** binaries, cl_int * binary_status, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(28, "clCreateProgramWithBinary");
    if (fn)
        return fn(context, num_devices, device_list, lengths, binaries, binary_status, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Creator contract; kernel_names is not read when the entry point is missing. */
CL_API_ENTRY cl_program CL_API_CALL clCreateProgramWithBuiltInKernels(cl_context context, cl_uint num_devices, const cl_device_id * device_list, const char * kernel_names, cl_int * errcode_ret)
{
    typedef cl_program(CL_API_CALL * Fn)(cl_context context, cl_uint num_devices, const cl_device_id * device_list, const char * kernel_names, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(29, "clCreateProgramWithBuiltInKernels");
    if (fn)
        return fn(context, num_devices, device_list, kernel_names, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Program retain; no count changes on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clRetainProgram(cl_program program)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_program program);
    Fn fn = (Fn)velmarOpenCLSymbol(30, "clRetainProgram");
    if (fn)
        return fn(program);
    return CL_INVALID_OPERATION;
}

/* Program release; nothing is freed on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clReleaseProgram(cl_program program)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_program program);
    Fn fn = (Fn)velmarOpenCLSymbol(31, "clReleaseProgram");
    if (fn)
        return fn(program);
    return CL_INVALID_OPERATION;
}

/* On the fallback, the build never starts and pfn_notify is never called. Code that waits for that
   callback to signal completion would wait forever, so the returned status must be checked before
   waiting. */
CL_API_ENTRY cl_int CL_API_CALL clBuildProgram(cl_program program, cl_uint num_devices, const cl_device_id * device_list, const char * options, void (CL_CALLBACK * pfn_notify)(cl_program program, void * user_data), void * user_data)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_program program, cl_uint num_devices, const cl_device_id * device_list, const char * options, void (CL_CALLBACK * pfn_notify)(cl_program program, void * user_data), void * user_data);
    Fn fn = (Fn)velmarOpenCLSymbol(32, "clBuildProgram");
    if (fn)
        return fn(program, num_devices, device_list, options, pfn_notify, user_data);
    return CL_INVALID_OPERATION;
}

/* As with clBuildProgram, the notify callback is never called on the fallback, and input_headers
   and header_include_names are not read. */
CL_API_ENTRY cl_int CL_API_CALL clCompileProgram(cl_program program, cl_uint num_devices, const cl_device_id * device_list, const char * options, cl_uint num_input_headers, const cl_program * input_headers, const char ** header_include_names, void (CL_CALLBACK * pfn_notify)(cl_program program, void * user_data), void * user_data)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_program program, cl_uint num_devices, const cl_device_id * device_list, const char * options, cl_uint num_input_headers, const cl_program * input_headers, const char ** header_include_names, void (CL_CALLBACK * pfn_notify)(cl_program program, void * user_data), void * user_data);
    Fn fn = (Fn)velmarOpenCLSymbol(33, "clCompileProgram");
    if (fn)
        return fn(program, num_devices, device_list, options, num_input_headers, input_headers, header_include_names, pfn_notify, user_data);
    return CL_INVALID_OPERATION;
}

/* Unlike the build and compile calls, this one returns an object, so it uses the creator contract:
   NULL result, errcode_ret written only if given, and pfn_notify never called. */
CL_API_ENTRY cl_program CL_API_CALL clLinkProgram(cl_context context, cl_uint num_devices, const cl_device_id * device_list, const char * options, cl_uint num_input_programs, const cl_program * input_programs, void (CL_CALLBACK * pfn_notify)(cl_program program, void * user_data), void * user_data, cl_int * errcode_ret)
{
    typedef cl_program(CL_API_CALL * Fn)(cl_context context, cl_uint num_devices, const cl_device_id * device_list, const char * options, cl_uint num_input_programs, const cl_program * input_programs, void (CL_CALLBACK * pfn_notify)(cl_program program, void * user_data), void * user_data, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(34, "clLinkProgram");
    if (fn)
        return fn(context, num_devices, device_list, options, num_input_programs, input_programs, pfn_notify, user_data, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Status-only fallback; nothing is released for the platform. */
CL_API_ENTRY cl_int CL_API_CALL clUnloadPlatformCompiler(cl_platform_id platform)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_platform_id platform);
    Fn fn = (Fn)velmarOpenCLSymbol(35, "clUnloadPlatformCompiler");
    if (fn)
        return fn(platform);
    return CL_INVALID_OPERATION;
}

/* Info query; outputs are untouched on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clGetProgramInfo(cl_program program, cl_program_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_program program, cl_program_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(36, "clGetProgramInfo");
    if (fn)
        return fn(program, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* A failed lookup writes no build log or status. A caller fetching the log after a failed build
   must check this call's result before printing the buffer. */
CL_API_ENTRY cl_int CL_API_CALL clGetProgramBuildInfo(cl_program program, cl_device_id device, cl_program_build_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_program program, cl_device_id device, cl_program_build_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(37, "clGetProgramBuildInfo");
    if (fn)
        return fn(program, device, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* Creator contract; the kernel name is not looked up and the result is NULL. */
CL_API_ENTRY cl_kernel CL_API_CALL clCreateKernel(cl_program program, const char * kernel_name, cl_int * errcode_ret)
{
    typedef cl_kernel(CL_API_CALL * Fn)(cl_program program, const char * kernel_name, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(38, "clCreateKernel");
    if (fn)
        return fn(program, kernel_name, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Creates kernels but returns a status. On the fallback, the kernels array and num_kernels_ret are
   left untouched. */
CL_API_ENTRY cl_int CL_API_CALL clCreateKernelsInProgram(cl_program program, cl_uint num_kernels, cl_kernel * kernels, cl_uint * num_kernels_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_program program, cl_uint num_kernels, cl_kernel * kernels, cl_uint * num_kernels_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(39, "clCreateKernelsInProgram");
    if (fn)
        return fn(program, num_kernels, kernels, num_kernels_ret);
    return CL_INVALID_OPERATION;
}

/* Kernel retain; the count is unchanged on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clRetainKernel(cl_kernel kernel)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_kernel kernel);
    Fn fn = (Fn)velmarOpenCLSymbol(40, "clRetainKernel");
    if (fn)
        return fn(kernel);
    return CL_INVALID_OPERATION;
}

/* Kernel release; nothing is freed on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clReleaseKernel(cl_kernel kernel)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_kernel kernel);
    Fn fn = (Fn)velmarOpenCLSymbol(41, "clReleaseKernel");
    if (fn)
        return fn(kernel);
    return CL_INVALID_OPERATION;
}

/* On the fallback, arg_value is not read and no argument is recorded for the kernel. */
CL_API_ENTRY cl_int CL_API_CALL clSetKernelArg(cl_kernel kernel, cl_uint arg_index, size_t arg_size, const void * arg_value)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_kernel kernel, cl_uint arg_index, size_t arg_size, const void * arg_value);
    Fn fn = (Fn)velmarOpenCLSymbol(42, "clSetKernelArg");
    if (fn)
        return fn(kernel, arg_index, arg_size, arg_value);
    return CL_INVALID_OPERATION;
}

/* Kernel info; outputs are untouched on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clGetKernelInfo(cl_kernel kernel, cl_kernel_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_kernel kernel, cl_kernel_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(43, "clGetKernelInfo");
    if (fn)
        return fn(kernel, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* Argument info; outputs are untouched on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clGetKernelArgInfo(cl_kernel kernel, cl_uint arg_indx, cl_kernel_arg_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_kernel kernel, cl_uint arg_indx, cl_kernel_arg_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(44, "clGetKernelArgInfo");
    if (fn)
        return fn(kernel, arg_indx, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* Work-group info; outputs are untouched on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clGetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(45, "clGetKernelWorkGroupInfo");
    if (fn)
        return fn(kernel, device, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* Returns CL_INVALID_OPERATION at once instead of blocking. A caller that treats any return as
   "events finished" must check the status. */
CL_API_ENTRY cl_int CL_API_CALL clWaitForEvents(cl_uint num_events, const cl_event * event_list)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_uint num_events, const cl_event * event_list);
    Fn fn = (Fn)velmarOpenCLSymbol(46, "clWaitForEvents");
    if (fn)
        return fn(num_events, event_list);
    return CL_INVALID_OPERATION;
}

/* Event info; outputs are untouched on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clGetEventInfo(cl_event event, cl_event_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_event event, cl_event_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(47, "clGetEventInfo");
    if (fn)
        return fn(event, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* Creator contract; no event is made and the result is NULL. */
CL_API_ENTRY cl_event CL_API_CALL clCreateUserEvent(cl_context context, cl_int * errcode_ret)
{
    typedef cl_event(CL_API_CALL * Fn)(cl_context context, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(48, "clCreateUserEvent");
    if (fn)
        return fn(context, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Event retain; the count is unchanged on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clRetainEvent(cl_event event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_event event);
    Fn fn = (Fn)velmarOpenCLSymbol(49, "clRetainEvent");
    if (fn)
        return fn(event);
    return CL_INVALID_OPERATION;
}

/* Event release; nothing is freed on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clReleaseEvent(cl_event event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_event event);
    Fn fn = (Fn)velmarOpenCLSymbol(50, "clReleaseEvent");
    if (fn)
        return fn(event);
    return CL_INVALID_OPERATION;
}

/* On the fallback the event's status does not change, so any command waiting on it stays waiting
   as far as this call is concerned. */
CL_API_ENTRY cl_int CL_API_CALL clSetUserEventStatus(cl_event event, cl_int execution_status)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_event event, cl_int execution_status);
    Fn fn = (Fn)velmarOpenCLSymbol(51, "clSetUserEventStatus");
    if (fn)
        return fn(event, execution_status);
    return CL_INVALID_OPERATION;
}

/* pfn_notify is never registered on the fallback, so it never runs and user_data stays the
   caller's to free. */
CL_API_ENTRY cl_int CL_API_CALL clSetEventCallback(cl_event event, cl_int command_exec_callback_type, void (CL_CALLBACK * pfn_notify)(cl_event event, cl_int event_command_status, void * user_data), void * user_data)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_event event, cl_int command_exec_callback_type, void (CL_CALLBACK * pfn_notify)(cl_event event, cl_int event_command_status, void * user_data), void * user_data);
    Fn fn = (Fn)velmarOpenCLSymbol(52, "clSetEventCallback");
    if (fn)
        return fn(event, command_exec_callback_type, pfn_notify, user_data);
    return CL_INVALID_OPERATION;
}

/* Profiling info; outputs are untouched on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clGetEventProfilingInfo(cl_event event, cl_profiling_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_event event, cl_profiling_info param_name, size_t param_value_size, void * param_value, size_t * param_value_size_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(53, "clGetEventProfilingInfo");
    if (fn)
        return fn(event, param_name, param_value_size, param_value, param_value_size_ret);
    return CL_INVALID_OPERATION;
}

/* Status-only fallback; nothing is submitted. */
CL_API_ENTRY cl_int CL_API_CALL clFlush(cl_command_queue command_queue)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue);
    Fn fn = (Fn)velmarOpenCLSymbol(54, "clFlush");
    if (fn)
        return fn(command_queue);
    return CL_INVALID_OPERATION;
}

/* Returns immediately on the fallback without waiting for anything, so a return means the queue
   drained only when the status is CL_SUCCESS. */
CL_API_ENTRY cl_int CL_API_CALL clFinish(cl_command_queue command_queue)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue);
    Fn fn = (Fn)velmarOpenCLSymbol(55, "clFinish");
    if (fn)
        return fn(command_queue);
    return CL_INVALID_OPERATION;
}

/* Even with blocking_read set, the fallback returns without touching ptr or writing event. The
   destination still holds its old contents, and event must not be waited on or released. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueReadBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read, size_t offset, size_t size, void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read, size_t offset, size_t size, void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(56, "clEnqueueReadBuffer");
    if (fn)
        return fn(command_queue, buffer, blocking_read, offset, size, ptr, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Same fallback as clEnqueueReadBuffer: ptr keeps its contents, event is not written, and the
   origin, region and pitch arrays are not read. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueReadBufferRect(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read, const size_t * buffer_origin, const size_t * host_origin, const size_t * region, size_t buffer_row_pitch, size_t buffer_slice_pitch, size_t host_row_pitch, size_t host_slice_pitch, void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read, const size_t * buffer_origin, const size_t * host_origin, const size_t * region, size_t buffer_row_pitch, size_t buffer_slice_pitch, size_t host_row_pitch, size_t host_slice_pitch, void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(57, "clEnqueueReadBufferRect");
    if (fn)
        return fn(command_queue, buffer, blocking_read, buffer_origin, host_origin, region, buffer_row_pitch, buffer_slice_pitch, host_row_pitch, host_slice_pitch, ptr, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* ptr is not read on the fallback and no event is written, so the caller may reuse or free the
   source at once after an error. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueWriteBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, size_t offset, size_t size, const void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, size_t offset, size_t size, const void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(58, "clEnqueueWriteBuffer");
    if (fn)
        return fn(command_queue, buffer, blocking_write, offset, size, ptr, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Rectangular write with the same fallback: no read of ptr or of the geometry arrays, and no
   event. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueWriteBufferRect(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, const size_t * buffer_origin, const size_t * host_origin, const size_t * region, size_t buffer_row_pitch, size_t buffer_slice_pitch, size_t host_row_pitch, size_t host_slice_pitch, const void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, const size_t * buffer_origin, const size_t * host_origin, const size_t * region, size_t buffer_row_pitch, size_t buffer_slice_pitch, size_t host_row_pitch, size_t host_slice_pitch, const void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(59, "clEnqueueWriteBufferRect");
    if (fn)
        return fn(command_queue, buffer, blocking_write, buffer_origin, host_origin, region, buffer_row_pitch, buffer_slice_pitch, host_row_pitch, host_slice_pitch, ptr, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* pattern is not read on the fallback; the buffer is not filled and event is not written. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueFillBuffer(cl_command_queue command_queue, cl_mem buffer, const void * pattern, size_t pattern_size, size_t offset, size_t size, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem buffer, const void * pattern, size_t pattern_size, size_t offset, size_t size, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(60, "clEnqueueFillBuffer");
    if (fn)
        return fn(command_queue, buffer, pattern, pattern_size, offset, size, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Copy between buffers; on the fallback neither buffer changes and event is not written. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBuffer(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer, size_t src_offset, size_t dst_offset, size_t size, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer, size_t src_offset, size_t dst_offset, size_t size, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(61, "clEnqueueCopyBuffer");
    if (fn)
        return fn(command_queue, src_buffer, dst_buffer, src_offset, dst_offset, size, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Rectangular copy; the fallback changes neither buffer and writes no event. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferRect(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer, const size_t * src_origin, const size_t * dst_origin, const size_t * region, size_t src_row_pitch, size_t src_slice_pitch, size_t dst_row_pitch, size_t dst_slice_pitch, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer, const size_t * src_origin, const size_t * dst_origin, const size_t * region, size_t src_row_pitch, size_t src_slice_pitch, size_t dst_row_pitch, size_t dst_slice_pitch, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(62, "clEnqueueCopyBufferRect");
    if (fn)
        return fn(command_queue, src_buffer, dst_buffer, src_origin, dst_origin, region, src_row_pitch, src_slice_pitch, dst_row_pitch, dst_slice_pitch, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* As with the buffer read, a blocking image read on the fallback leaves ptr untouched and writes
   no event. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueReadImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_read, const size_t * origin, const size_t * region, size_t row_pitch, size_t slice_pitch, void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem image, cl_bool blocking_read, const size_t * origin, const size_t * region, size_t row_pitch, size_t slice_pitch, void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(63, "clEnqueueReadImage");
    if (fn)
        return fn(command_queue, image, blocking_read, origin, region, row_pitch, slice_pitch, ptr, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* ptr is not read on the fallback and no event is written. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueWriteImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_write, const size_t * origin, const size_t * region, size_t input_row_pitch, size_t input_slice_pitch, const void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem image, cl_bool blocking_write, const size_t * origin, const size_t * region, size_t input_row_pitch, size_t input_slice_pitch, const void * ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(64, "clEnqueueWriteImage");
    if (fn)
        return fn(command_queue, image, blocking_write, origin, region, input_row_pitch, input_slice_pitch, ptr, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* fill_color is not read on the fallback; the image keeps its contents. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueFillImage(cl_command_queue command_queue, cl_mem image, const void * fill_color, const size_t * origin, const size_t * region, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem image, const void * fill_color, const size_t * origin, const size_t * region, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(65, "clEnqueueFillImage");
    if (fn)
        return fn(command_queue, image, fill_color, origin, region, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Image-to-image copy; nothing changes and no event is written on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyImage(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_image, const size_t * src_origin, const size_t * dst_origin, const size_t * region, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_image, const size_t * src_origin, const size_t * dst_origin, const size_t * region, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(66, "clEnqueueCopyImage");
    if (fn)
        return fn(command_queue, src_image, dst_image, src_origin, dst_origin, region, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Image-to-buffer copy; the destination buffer is unchanged on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyImageToBuffer(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_buffer, const size_t * src_origin, const size_t * region, size_t dst_offset, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_buffer, const size_t * src_origin, const size_t * region, size_t dst_offset, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(67, "clEnqueueCopyImageToBuffer");
    if (fn)
        return fn(command_queue, src_image, dst_buffer, src_origin, region, dst_offset, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Buffer-to-image copy; the destination image is unchanged on the fallback. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferToImage(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_image, size_t src_offset, const size_t * dst_origin, const size_t * region, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_image, size_t src_offset, const size_t * dst_origin, const size_t * region, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(68, "clEnqueueCopyBufferToImage");
    if (fn)
        return fn(command_queue, src_buffer, dst_image, src_offset, dst_origin, region, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Returns a pointer, so it follows the creator contract: NULL, with the error through errcode_ret
   if given. A NULL result means nothing is mapped and must not be passed to
   clEnqueueUnmapMemObject. */
CL_API_ENTRY void * CL_API_CALL clEnqueueMapBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_map, cl_map_flags map_flags, size_t offset, size_t size, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event, cl_int * errcode_ret)
{
    typedef void *(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_map, cl_map_flags map_flags, size_t offset, size_t size, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(69, "clEnqueueMapBuffer");
    if (fn)
        return fn(command_queue, buffer, blocking_map, map_flags, offset, size, num_events_in_wait_list, event_wait_list, event, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Same pointer contract as clEnqueueMapBuffer. image_row_pitch and image_slice_pitch are not
   written on the fallback and keep the caller's values. */
CL_API_ENTRY void * CL_API_CALL clEnqueueMapImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_map, cl_map_flags map_flags, const size_t * origin, const size_t * region, size_t * image_row_pitch, size_t * image_slice_pitch, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event, cl_int * errcode_ret)
{
    typedef void *(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem image, cl_bool blocking_map, cl_map_flags map_flags, const size_t * origin, const size_t * region, size_t * image_row_pitch, size_t * image_slice_pitch, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(70, "clEnqueueMapImage");
    if (fn)
        return fn(command_queue, image, blocking_map, map_flags, origin, region, image_row_pitch, image_slice_pitch, num_events_in_wait_list, event_wait_list, event, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Status-only fallback; mapped_ptr stays as it was and no event is written. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueUnmapMemObject(cl_command_queue command_queue, cl_mem memobj, void * mapped_ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_mem memobj, void * mapped_ptr, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(71, "clEnqueueUnmapMemObject");
    if (fn)
        return fn(command_queue, memobj, mapped_ptr, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Status-only fallback; the memory objects stay where they are and no event is written. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueMigrateMemObjects(cl_command_queue command_queue, cl_uint num_mem_objects, const cl_mem * mem_objects, cl_mem_migration_flags flags, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_uint num_mem_objects, const cl_mem * mem_objects, cl_mem_migration_flags flags, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(72, "clEnqueueMigrateMemObjects");
    if (fn)
        return fn(command_queue, num_mem_objects, mem_objects, flags, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* On the fallback, the kernel never runs and event is not written. No result can be read back, and
   waiting on event would use an unset handle. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueNDRangeKernel(cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim, const size_t * global_work_offset, const size_t * global_work_size, const size_t * local_work_size, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim, const size_t * global_work_offset, const size_t * global_work_size, const size_t * local_work_size, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(73, "clEnqueueNDRangeKernel");
    if (fn)
        return fn(command_queue, kernel, work_dim, global_work_offset, global_work_size, local_work_size, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* On the fallback, user_func is never called and args is not copied, so the caller still owns the
   argument block. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueNativeKernel(cl_command_queue command_queue, void (CL_CALLBACK * user_func)(void *), void * args, size_t cb_args, cl_uint num_mem_objects, const cl_mem * mem_list, const void ** args_mem_loc, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, void (CL_CALLBACK * user_func)(void *), void * args, size_t cb_args, cl_uint num_mem_objects, const cl_mem * mem_list, const void ** args_mem_loc, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(74, "clEnqueueNativeKernel");
    if (fn)
        return fn(command_queue, user_func, args, cb_args, num_mem_objects, mem_list, args_mem_loc, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Status-only fallback; no marker event is written. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueMarkerWithWaitList(cl_command_queue command_queue, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(75, "clEnqueueMarkerWithWaitList");
    if (fn)
        return fn(command_queue, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* Status-only fallback; no barrier event is written. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueBarrierWithWaitList(cl_command_queue command_queue, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(76, "clEnqueueBarrierWithWaitList");
    if (fn)
        return fn(command_queue, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}

/* A pointer result with no errcode_ret, so NULL is the only failure signal, the same answer given
   for an extension the library lacks. A non-NULL address is the library's own and is returned
   as-is, not routed through any wrapper in this file. */
CL_API_ENTRY void * CL_API_CALL clGetExtensionFunctionAddressForPlatform(cl_platform_id platform, const char * func_name)
{
    typedef void *(CL_API_CALL * Fn)(cl_platform_id platform, const char * func_name);
    Fn fn = (Fn)velmarOpenCLSymbol(77, "clGetExtensionFunctionAddressForPlatform");
    if (fn)
        return fn(platform, func_name);
    return NULL;
}

/* On the fallback, old_properties is not written and the queue's properties are unchanged. */
CL_API_ENTRY cl_int CL_API_CALL clSetCommandQueueProperty(cl_command_queue command_queue, cl_command_queue_properties properties, cl_bool enable, cl_command_queue_properties * old_properties)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_command_queue_properties properties, cl_bool enable, cl_command_queue_properties * old_properties);
    Fn fn = (Fn)velmarOpenCLSymbol(78, "clSetCommandQueueProperty");
    if (fn)
        return fn(command_queue, properties, enable, old_properties);
    return CL_INVALID_OPERATION;
}

/* Creator contract; image_format is not read and the result is NULL. */
CL_API_ENTRY cl_mem CL_API_CALL clCreateImage2D(cl_context context, cl_mem_flags flags, const cl_image_format * image_format, size_t image_width, size_t image_height, size_t image_row_pitch, void * host_ptr, cl_int * errcode_ret)
{
    typedef cl_mem(CL_API_CALL * Fn)(cl_context context, cl_mem_flags flags, const cl_image_format * image_format, size_t image_width, size_t image_height, size_t image_row_pitch, void * host_ptr, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(79, "clCreateImage2D");
    if (fn)
        return fn(context, flags, image_format, image_width, image_height, image_row_pitch, host_ptr, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Creator contract, as for clCreateImage2D; none of the size or pitch values are examined. */
CL_API_ENTRY cl_mem CL_API_CALL clCreateImage3D(cl_context context, cl_mem_flags flags, const cl_image_format * image_format, size_t image_width, size_t image_height, size_t image_depth, size_t image_row_pitch, size_t image_slice_pitch, void * host_ptr, cl_int * errcode_ret)
{
    typedef cl_mem(CL_API_CALL * Fn)(cl_context context, cl_mem_flags flags, const cl_image_format * image_format, size_t image_width, size_t image_height, size_t image_depth, size_t image_row_pitch, size_t image_slice_pitch, void * host_ptr, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(80, "clCreateImage3D");
    if (fn)
        return fn(context, flags, image_format, image_width, image_height, image_depth, image_row_pitch, image_slice_pitch, host_ptr, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Status-only fallback; event is not written. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueMarker(cl_command_queue command_queue, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(81, "clEnqueueMarker");
    if (fn)
        return fn(command_queue, event);
    return CL_INVALID_OPERATION;
}

/* Status-only fallback; event_list is not read. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueWaitForEvents(cl_command_queue command_queue, cl_uint num_events, const cl_event * event_list)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_uint num_events, const cl_event * event_list);
    Fn fn = (Fn)velmarOpenCLSymbol(82, "clEnqueueWaitForEvents");
    if (fn)
        return fn(command_queue, num_events, event_list);
    return CL_INVALID_OPERATION;
}

/* Status-only fallback; no barrier is placed on the queue. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueBarrier(cl_command_queue command_queue)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue);
    Fn fn = (Fn)velmarOpenCLSymbol(83, "clEnqueueBarrier");
    if (fn)
        return fn(command_queue);
    return CL_INVALID_OPERATION;
}

/* Takes no arguments, so the fallback is just the status CL_INVALID_OPERATION. */
CL_API_ENTRY cl_int CL_API_CALL clUnloadCompiler(void)
{
    typedef cl_int(CL_API_CALL * Fn)(void);
    Fn fn = (Fn)velmarOpenCLSymbol(84, "clUnloadCompiler");
    if (fn)
        return fn();
    return CL_INVALID_OPERATION;
}

/* Works like clGetExtensionFunctionAddressForPlatform without a platform: NULL is the only failure
   signal, and a found address comes straight from the library. */
CL_API_ENTRY void * CL_API_CALL clGetExtensionFunctionAddress(const char * func_name)
{
    typedef void *(CL_API_CALL * Fn)(const char * func_name);
    Fn fn = (Fn)velmarOpenCLSymbol(85, "clGetExtensionFunctionAddress");
    if (fn)
        return fn(func_name);
    return NULL;
}

/* Creator contract; no queue is made for the context and device, and the result is NULL. */
CL_API_ENTRY cl_command_queue CL_API_CALL clCreateCommandQueue(cl_context context, cl_device_id device, cl_command_queue_properties properties, cl_int * errcode_ret)
{
    typedef cl_command_queue(CL_API_CALL * Fn)(cl_context context, cl_device_id device, cl_command_queue_properties properties, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(86, "clCreateCommandQueue");
    if (fn)
        return fn(context, device, properties, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* Creator contract; the addressing and filter modes are not examined on the fallback. */
CL_API_ENTRY cl_sampler CL_API_CALL clCreateSampler(cl_context context, cl_bool normalized_coords, cl_addressing_mode addressing_mode, cl_filter_mode filter_mode, cl_int * errcode_ret)
{
    typedef cl_sampler(CL_API_CALL * Fn)(cl_context context, cl_bool normalized_coords, cl_addressing_mode addressing_mode, cl_filter_mode filter_mode, cl_int * errcode_ret);
    Fn fn = (Fn)velmarOpenCLSymbol(87, "clCreateSampler");
    if (fn)
        return fn(context, normalized_coords, addressing_mode, filter_mode, errcode_ret);
    if (errcode_ret)
        *errcode_ret = CL_INVALID_OPERATION;
    return NULL;
}

/* On the fallback, the kernel does not run and event is not written. */
CL_API_ENTRY cl_int CL_API_CALL clEnqueueTask(cl_command_queue command_queue, cl_kernel kernel, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event)
{
    typedef cl_int(CL_API_CALL * Fn)(cl_command_queue command_queue, cl_kernel kernel, cl_uint num_events_in_wait_list, const cl_event * event_wait_list, cl_event * event);
    Fn fn = (Fn)velmarOpenCLSymbol(88, "clEnqueueTask");
    if (fn)
        return fn(command_queue, kernel, num_events_in_wait_list, event_wait_list, event);
    return CL_INVALID_OPERATION;
}
