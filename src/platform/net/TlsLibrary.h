// OpenSSL is opened on first use rather than linked: linking it alone costs about 1.5 MiB resident at start
// (its relocations and symbol tables), and a program that never makes a secure connection or checks an update's
// signature has no use for it. The functions the program calls are defined here and forward to the library.
#pragma once

namespace lumetto::tls {

// Opens the library when first asked. False when it is missing: callers refuse the connection or the check
// before they call into it, since a forwarded call without the library stops the program.
bool libraryAvailable();

}  // namespace lumetto::tls
