// A loadable shared library that is not an OpenFX plug-in: it exports no entry points.
extern "C" __attribute__((visibility("default"))) int notAPlugin(void)
{
    return 42;
}
