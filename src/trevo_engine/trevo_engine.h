#pragma once

// The engine's C functions: the only symbols the library exports. Texts are NUL-terminated
// UTF-8; the engine copies what it keeps, and the texts it returns stay its own.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TREVO_ENGINE_API __attribute__((visibility("default")))

// Starts the engine writing into output_dir, through socks_url (null: direct), and answers the
// port of its local API; 0 or less when it failed (trevo_engine_last_error says why). A second
// start while running keeps the port and takes the new folder and proxy.
TREVO_ENGINE_API int32_t trevo_engine_start(const char* output_dir, const char* socks_url);
// Changes the proxy (null: none); the API's port, or below 1 when the proxy is refused.
TREVO_ENGINE_API int32_t trevo_engine_set_socks_proxy(const char* socks_url);
// The last failure's text, or null.
TREVO_ENGINE_API const char* trevo_engine_last_error(void);
TREVO_ENGINE_API void trevo_engine_stop(void);
// The API's port; 0 when not running.
TREVO_ENGINE_API int32_t trevo_engine_port(void);
// The secret every API request carries; made anew for each run of the engine, null when stopped.
TREVO_ENGINE_API const char* trevo_engine_api_token(void);

#ifdef __cplusplus
}
#endif
