/*
 * Absolute value by comparison with zero, instantiated here for double only.
 */
#include "render/Absolute.h"

template <class T>
T Absolute(T value)
{
    return value < T(0) ? -value : value;
}

template double Absolute<double>(double value);
