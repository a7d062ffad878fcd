#pragma once

// Absolute value of a sample; defined for double only.
template <class T>
T Absolute(T value);

extern template double Absolute<double>(double value);
