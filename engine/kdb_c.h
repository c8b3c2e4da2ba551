/* The engine's C API: the session pointer is the database handle a host hands to a
   library it loads. Functions return 0 on success and -1 on failure; kdb_last_error
   gives the Oracle text of the calling thread's last failure. */
#ifndef KDB_C_H
#define KDB_C_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kdb_database kdb_database;
typedef struct kdb_session kdb_session;

/* A database directory, or the URL of a database on a server (postgresql://...). */
kdb_database* kdb_open(const char* directory);
void kdb_close(kdb_database* db);
kdb_session* kdb_connect(kdb_database* db, const char* user, const char* password);
void kdb_disconnect(kdb_session* session);
const char* kdb_last_error(void);

#ifdef __cplusplus
}

namespace kdb {
class Session;
}
/* The C++ session behind a handle, for libraries that adopt a host's handle. */
kdb::Session* kdb_session_cpp(kdb_session* session);
#endif

#endif
