#pragma once

// The default of the read-only "aboutText" parameter: product and version, maker, an empty line and
// the support contact, joined by newlines with none at the end.
inline constexpr const char* kAboutText = "Velmar v1.0.1\n"
                                          "Copyright (c) 2026 Brenmoor. All rights reserved.\n"
                                          "\n"
                                          "Email Support: support@brenmoor.com";
