#include "platform/system/KerberosTicket.h"

#include <gssapi/gssapi.h>

namespace varnel::platform {

namespace {

// Releases a GSSAPI credential or name when it goes.
struct GssCredential {
    gss_cred_id_t handle = GSS_C_NO_CREDENTIAL;
    ~GssCredential() {
        OM_uint32 minor = 0;
        if (handle != GSS_C_NO_CREDENTIAL)
            gss_release_cred(&minor, &handle);
    }
};

struct GssName {
    gss_name_t handle = GSS_C_NO_NAME;
    ~GssName() {
        OM_uint32 minor = 0;
        if (handle != GSS_C_NO_NAME)
            gss_release_name(&minor, &handle);
    }
};

std::string text(gss_buffer_desc& buffer) {
    std::string result(static_cast<const char*>(buffer.value), buffer.length);
    OM_uint32 minor = 0;
    gss_release_buffer(&minor, &buffer);
    return result;
}

// The mechanism's own message ("No Kerberos credentials available (default cache: ...)").
std::string mechanismStatus(OM_uint32 minor) {
    OM_uint32 ignored = 0;
    OM_uint32 context = 0;
    gss_buffer_desc buffer{};
    if (GSS_ERROR(gss_display_status(&ignored, minor, GSS_C_MECH_CODE, GSS_C_NO_OID, &context, &buffer)))
        return {};
    return text(buffer);
}

} // namespace

KerberosTicket kerberosTicket() {
    KerberosTicket ticket;
    GssCredential credential;
    OM_uint32 minor = 0;
    OM_uint32 lifetime = 0;
    const OM_uint32 acquired = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET,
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
        gss_inquire_cred(&minor, credential.handle, &name.handle, &lifetime, nullptr, nullptr);
    if (GSS_ERROR(inquired) || lifetime == 0) {
        ticket.state = KerberosTicket::State::Expired;
        return ticket;
    }
    gss_buffer_desc buffer{};
    if (!GSS_ERROR(gss_display_name(&minor, name.handle, &buffer, nullptr)))
        ticket.principal = text(buffer);
    ticket.state = KerberosTicket::State::Valid;
    return ticket;
}

} // namespace varnel::platform
