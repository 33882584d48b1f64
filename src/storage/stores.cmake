# Preference, secret and profile stores: the system keyring through qtkeychain, and OpenSSL
# for PIN hashing (PBKDF2-HMAC-SHA-256) and salts. The avatar store re-encodes images (Qt Gui).
find_package(Qt6Keychain REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)
list(APPEND ZELV_STORAGE_LIBS qt6keychain OpenSSL::Crypto Qt6::Gui)
