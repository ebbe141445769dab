/* The interface between SonavixMixer and its plug-ins. A plug-in is a shared object in the
 * "Plugins" folder next to the program that exports
 *
 *     void initializeMixerPlugin(const SonavixPluginApi* api);
 *
 * with C linkage. It is called once at start-up, before the preferences are read and before
 * any window, scan or server exists, on the program's main thread. The program exports no
 * symbols of its own: everything a plug-in can do goes through the table it is handed. The
 * table and the registrar stay valid for the whole run; texts are UTF-8 and copied by the
 * program. The header is plain C99 so that plug-ins may be written in C. */
#ifndef SONAVIX_PLUGIN_API_H
#define SONAVIX_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SONAVIX_PLUGIN_API_VERSION 1u

/* The answer a plug-in service gives to one request. */
typedef struct SonavixHttpReply SonavixHttpReply;
struct SonavixHttpReply {
    void* opaque; /* the program's own */
    /* Sets the status, content type and body (copied). */
    void (*setText)(SonavixHttpReply* reply, int status, const char* contentType, const char* body,
                    size_t bodyLength);
};

/* An HTTP service of the local services server. handle is called on the server's threads,
 * many at once; it returns nonzero when it set an answer (zero answers 500). */
typedef struct SonavixHttpServiceInfo {
    const char* name;       /* the caption of its switch in the options */
    const char* pathPrefix; /* requests whose path (without the leading '/') starts with it */
    void* user;
    int (*handle)(void* user, const char* method, const char* path, const char* body,
                  size_t bodyLength, SonavixHttpReply* reply);
} SonavixHttpServiceInfo;

/* A kind of device. scan is called whenever the program looks for devices (may be null). */
typedef struct SonavixDeviceTypeInfo {
    int32_t typeId; /* the number its device records carry; unique among the kinds */
    void* user;
    void (*scan)(void* user);
} SonavixDeviceTypeInfo;

typedef struct SonavixPluginApi {
    uint32_t version; /* SONAVIX_PLUGIN_API_VERSION */
    uint32_t size;    /* sizeof(SonavixPluginApi) as the program knows it */
    void* registrar;  /* handed back in every call */
    /* Lets folder scans take files of a song format the program can read, named by one of
     * its extensions (".ogg"); 0 on success, -1 for a format the program does not know. */
    int (*registerFileType)(void* registrar, const char* extension);
    /* 0 on success, -1 when the information is incomplete. */
    int (*registerDeviceType)(void* registrar, const SonavixDeviceTypeInfo* info);
    int (*registerHttpService)(void* registrar, const SonavixHttpServiceInfo* info);
} SonavixPluginApi;

typedef void (*SonavixPluginEntry)(const SonavixPluginApi* api);

#ifdef __cplusplus
}
#endif

#endif
