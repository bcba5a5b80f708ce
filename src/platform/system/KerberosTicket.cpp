#include "platform/system/KerberosTicket.h"

#include "platform/system/DynamicLibrary.h"

#include <gssapi/gssapi.h>

#include <exception>

namespace varnel::platform {

namespace {

// MIT's GSSAPI, loaded when a ticket is first asked about: a sign-on that never uses one (local files,
// a password login) does not load Kerberos's libraries when it starts.
struct Gssapi {
    DynamicLibrary library{"libgssapi_krb5.so.2"};
    decltype(&gss_acquire_cred) acquireCred =
        library.function<decltype(&gss_acquire_cred)>("gss_acquire_cred");
    decltype(&gss_inquire_cred) inquireCred =
        library.function<decltype(&gss_inquire_cred)>("gss_inquire_cred");
    decltype(&gss_display_name) displayName =
        library.function<decltype(&gss_display_name)>("gss_display_name");
    decltype(&gss_display_status) displayStatus =
        library.function<decltype(&gss_display_status)>("gss_display_status");
    decltype(&gss_release_cred) releaseCred =
        library.function<decltype(&gss_release_cred)>("gss_release_cred");
    decltype(&gss_release_name) releaseName =
        library.function<decltype(&gss_release_name)>("gss_release_name");
    decltype(&gss_release_buffer) releaseBuffer =
        library.function<decltype(&gss_release_buffer)>("gss_release_buffer");
};

// Throws (error 53) when the library cannot be loaded; the next call tries again.
const Gssapi& gssapi() {
    static const Gssapi loaded;
    return loaded;
}

// Releases a GSSAPI credential or name when it goes.
struct GssCredential {
    gss_cred_id_t handle = GSS_C_NO_CREDENTIAL;
    ~GssCredential() {
        OM_uint32 minor = 0;
        if (handle != GSS_C_NO_CREDENTIAL)
            gssapi().releaseCred(&minor, &handle);
    }
};

struct GssName {
    gss_name_t handle = GSS_C_NO_NAME;
    ~GssName() {
        OM_uint32 minor = 0;
        if (handle != GSS_C_NO_NAME)
            gssapi().releaseName(&minor, &handle);
    }
};

std::string text(gss_buffer_desc& buffer) {
    std::string result(static_cast<const char*>(buffer.value), buffer.length);
    OM_uint32 minor = 0;
    gssapi().releaseBuffer(&minor, &buffer);
    return result;
}

// The mechanism's own message ("No Kerberos credentials available (default cache: ...)").
std::string mechanismStatus(OM_uint32 minor) {
    OM_uint32 ignored = 0;
    OM_uint32 context = 0;
    gss_buffer_desc buffer{};
    if (GSS_ERROR(gssapi().displayStatus(&ignored, minor, GSS_C_MECH_CODE, GSS_C_NO_OID, &context, &buffer)))
        return {};
    return text(buffer);
}

} // namespace

KerberosTicket kerberosTicket() {
    KerberosTicket ticket;
    try {
        gssapi();
    } catch (const std::exception& e) {
        ticket.state = KerberosTicket::State::Missing;
        ticket.detail = e.what();
        return ticket;
    }
    GssCredential credential;
    OM_uint32 minor = 0;
    OM_uint32 lifetime = 0;
    const OM_uint32 acquired = gssapi().acquireCred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET,
                                                    GSS_C_INITIATE, &credential.handle, nullptr, &lifetime);
    if (GSS_ERROR(acquired)) {
        ticket.state = GSS_ROUTINE_ERROR(acquired) == GSS_S_CREDENTIALS_EXPIRED
                           ? KerberosTicket::State::Expired
                           : KerberosTicket::State::Missing;
        ticket.detail = mechanismStatus(minor);
        return ticket;
    }
    // NOTE: MIT's GSSAPI hands out a cache whose ticket has expired as a credential of lifetime 0.
    GssName name;
    const OM_uint32 inquired =
        gssapi().inquireCred(&minor, credential.handle, &name.handle, &lifetime, nullptr, nullptr);
    if (GSS_ERROR(inquired) || lifetime == 0) {
        ticket.state = KerberosTicket::State::Expired;
        return ticket;
    }
    gss_buffer_desc buffer{};
    if (!GSS_ERROR(gssapi().displayName(&minor, name.handle, &buffer, nullptr)))
        ticket.principal = text(buffer);
    ticket.state = KerberosTicket::State::Valid;
    return ticket;
}

} // namespace varnel::platform
