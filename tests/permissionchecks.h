#pragma once

// The read-only paths as an ordinary user meets them, also in a run as the superuser (CI runs the
// suite as root, who may write any file): while a PermissionChecks lives, the calling thread
// works without the capabilities that pass over file permissions, so the kernel holds it to the
// permission bits as it holds anyone else. For a user without those capabilities it changes
// nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class PermissionChecks
{
public:
    PermissionChecks()
    {
        if (!exchange(SYS_capget, m_saved))
            return;
        __user_cap_data_struct checked[_LINUX_CAPABILITY_U32S_3] = {m_saved[0], m_saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            checked[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        m_active = exchange(SYS_capset, checked);
    }
    ~PermissionChecks()
    {
        if (m_active)
            exchange(SYS_capset, m_saved);
    }
    PermissionChecks(const PermissionChecks&) = delete;
    PermissionChecks& operator=(const PermissionChecks&) = delete;

    // Whether the permission bits bind this thread now.
    bool active() const { return m_active; }

private:
    static bool exchange(long call, __user_cap_data_struct* data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(call, &header, data) == 0;
    }

    __user_cap_data_struct m_saved[_LINUX_CAPABILITY_U32S_3] = {};
    bool m_active = false;
};
