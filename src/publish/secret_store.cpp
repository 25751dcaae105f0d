/*
 * Implements the password store twice. Built with libsecret, it talks to the Secret Service over
 * D-Bus; built without it, every call fails with "built without libsecret". Available connects
 * lazily on its first call and re-checks the default collection on every call. Store, Lookup and
 * Clear each call Available first, so they work only while that collection exists and is unlocked.
 * Items are matched by a schema of four string attributes with the application fixed to "pictavo",
 * and every failure leaves its reason as text in last_error_.
 */
#include "publish/secret_store.h"

#include <cstdlib>

#ifdef PICTAVO_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace pictavo {

#ifdef PICTAVO_HAVE_LIBSECRET

namespace {

// The schema is static, so the pointer passed to libsecret stays valid for the whole process. The
// entry with a null name ends the attribute list.
const SecretSchema& ProfileSchema() {
  static const SecretSchema schema = {"org.pictavo.UploadProfile",
                                      SECRET_SCHEMA_NONE,
                                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return schema;
}

// The attribute table of a key; the strings stay owned by the key.
struct TAttributes {
  // The table holds borrowed pointers and was made without destroy functions, so the key's strings
  // must outlive this object. Each one lives only within a single Store, Lookup or Clear call.
  GHashTable* table;
  explicit TAttributes(const TSecretKey& key) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table, const_cast<char*>("application"), const_cast<char*>("pictavo"));
    g_hash_table_insert(table, const_cast<char*>("profile"),
                        const_cast<char*>(key.profile.c_str()));
    g_hash_table_insert(table, const_cast<char*>("host"), const_cast<char*>(key.host.c_str()));
    g_hash_table_insert(table, const_cast<char*>("user"), const_cast<char*>(key.user.c_str()));
  }
  // Only the table is released; the strings it points to belong to the key or are literals.
  ~TAttributes() { g_hash_table_unref(table); }
  TAttributes(const TAttributes&) = delete;
  TAttributes& operator=(const TAttributes&) = delete;
};

// Frees the GError and sets it to null, so a caller cannot free it twice. With no error, the text
// is just the prefix.
std::string TakeError(GError*& error, const char* what) {
  std::string text = what;
  if (error != nullptr) {
    text += ": ";
    text += error->message;
    g_error_free(error);
    error = nullptr;
  }
  return text;
}

}  // namespace

struct TSecretStore::TImpl {
  SecretService* service = nullptr;
  // This is set before the first attempt, so a failed connection is not retried. Later calls then
  // return false and keep the first reason in last_error_.
  bool connected = false;  // tried to connect
  ~TImpl() {
    if (service != nullptr) g_object_unref(service);
  }
  // The object path of the default collection when it exists and is
  // unlocked; "" otherwise (error says why).
  std::string DefaultCollection(std::string& error_text) {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (collection == nullptr) {
      error_text = error != nullptr ? TakeError(error, "no default collection")
                                    : "the secret service has no default collection";
      return "";
    }
    std::string path;
    // A locked collection counts as unavailable, and no unlock is attempted.
    if (secret_collection_get_locked(collection)) {
      error_text = "the default collection is locked";
    } else {
      // Store passes this object path to name the collection it writes into.
      path = g_dbus_proxy_get_object_path(reinterpret_cast<GDBusProxy*>(collection));
    }
    g_object_unref(collection);
    return path;
  }
};

TSecretStore::TSecretStore() : impl_(std::make_unique<TImpl>()) {}
TSecretStore::~TSecretStore() = default;

bool TSecretStore::Built() {
  return true;
}

bool TSecretStore::Available() {
  if (!impl_->connected) {
    impl_->connected = true;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') {
      last_error_ = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
      return false;
    }
    GError* error = nullptr;
    impl_->service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (impl_->service == nullptr) {
      last_error_ = TakeError(error, "no secret service");
      return false;
    }
  }
  if (impl_->service == nullptr) return false;
  std::string error_text;
  // Checked on each call, because the keyring can be locked or unlocked between calls.
  if (impl_->DefaultCollection(error_text).empty()) {
    last_error_ = error_text;
    return false;
  }
  // Cleared only here, so LastError is "" only after a successful check.
  last_error_.clear();
  return true;
}

bool TSecretStore::Store(const TSecretKey& key, const std::string& password) {
  if (!Available()) return false;
  std::string error_text;
  // Fetched again because Store needs the path, and this also catches a collection locked since
  // Available ran.
  const std::string collection = impl_->DefaultCollection(error_text);
  if (collection.empty()) {
    last_error_ = error_text;
    return false;
  }
  TAttributes attributes(key);
  const std::string label = "Pictavo upload profile " +
                            (key.profile.empty() ? std::string("(panel)") : key.profile) + " (" +
                            key.user + "@" + key.host + ")";
  // The password is passed by length rather than up to a NUL, so every byte of the string is kept.
  SecretValue* value =
      secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
  GError* error = nullptr;
  const bool stored =
      secret_service_store_sync(impl_->service, &ProfileSchema(), attributes.table,
                                collection.c_str(), label.c_str(), value, nullptr, &error) != 0;
  // The value is released whether or not the store succeeded.
  secret_value_unref(value);
  if (!stored) last_error_ = TakeError(error, "the secret service refused the password");
  return stored;
}

std::optional<std::string> TSecretStore::Lookup(const TSecretKey& key) {
  if (!Available()) return std::nullopt;
  TAttributes attributes(key);
  GError* error = nullptr;
  // Search without unlocking: a locked item is not read (unlocking could ask
  // the user for the keyring's password).
  GList* items = secret_service_search_sync(impl_->service, &ProfileSchema(), attributes.table,
                                            SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
  // A search error is recorded, but the loop still runs over whatever list came back; with no
  // items the result is nullopt.
  if (error != nullptr) last_error_ = TakeError(error, "search failed");
  std::optional<std::string> password;
  // The first item whose secret was loaded wins, and the loop stops once password is set.
  for (GList* at = items; at != nullptr && !password; at = at->next) {
    SecretValue* value = secret_item_get_secret(static_cast<SecretItem*>(at->data));
    if (value == nullptr) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    password = std::string(bytes, length);
    secret_value_unref(value);
  }
  // Releases the list together with the item references it holds.
  g_list_free_full(items, g_object_unref);
  return password;
}

bool TSecretStore::Clear(const TSecretKey& key) {
  if (!Available()) return false;
  TAttributes attributes(key);
  GError* error = nullptr;
  // The call's boolean result is not read: only a GError counts as failure, so a key with nothing
  // stored still gives true.
  secret_service_clear_sync(impl_->service, &ProfileSchema(), attributes.table, nullptr, &error);
  if (error != nullptr) {
    last_error_ = TakeError(error, "the secret service refused to remove the password");
    return false;
  }
  return true;
}

#else  // without libsecret

// This build's TImpl is empty, and impl_ stays null, which is fine because no method here uses it.
struct TSecretStore::TImpl {};

TSecretStore::TSecretStore() = default;
TSecretStore::~TSecretStore() = default;

bool TSecretStore::Built() {
  return false;
}

bool TSecretStore::Available() {
  last_error_ = "built without libsecret";
  return false;
}

bool TSecretStore::Store(const TSecretKey&, const std::string&) {
  return Available();
}

std::optional<std::string> TSecretStore::Lookup(const TSecretKey&) {
  // Called only so that last_error_ is set.
  Available();
  return std::nullopt;
}

bool TSecretStore::Clear(const TSecretKey&) {
  return Available();
}

#endif

}  // namespace pictavo
