/* A plug-in in C that registers one of each kind through the table it is handed. */
#include "controller/SonavixPluginApi.h"

#include <string.h>

/* Hands the host a file extension, a device type and an HTTP service, provided the table's version
   and size fit. The device type carries the address of a static counter that scan raises, and
   answer echoes method and path. */
static int answer(void* user, const char* method, const char* path, const char* body,
                  size_t bodyLength, SonavixHttpReply* reply)
{
    (void)user;
    (void)body;
    (void)bodyLength;
    /* Seven characters, two capped parts of 100, a space and the terminator make 209, which fits
       in 256. */
    char text[256] = "plugin ";
    strncat(text, method, 100);
    strncat(text, " ", 2);
    strncat(text, path, 100);
    reply->setText(reply, 200, "text/plain", text, strlen(text));
    return 1;
}

static void scan(void* user)
{
    ++*(int*)user;
}

static int scans;

void initializeMixerPlugin(const SonavixPluginApi* api)
{
    if (api->version != SONAVIX_PLUGIN_API_VERSION || api->size < sizeof(SonavixPluginApi))
        return;
    api->registerFileType(api->registrar, ".flac");
    SonavixDeviceTypeInfo device = {9001, &scans, scan};
    api->registerDeviceType(api->registrar, &device);
    SonavixHttpServiceInfo service = {"Plug-in test", "plugintest", 0, answer};
    api->registerHttpService(api->registrar, &service);
}
