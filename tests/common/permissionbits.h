// Permission bits that bind the superuser too. The suite runs as root in CI,
// and root passes every permission bit through two capabilities: reading
// and searching anything (CAP_DAC_READ_SEARCH) and writing anything
// (CAP_DAC_OVERRIDE). Without them, root is bound by the owner's bits of the
// files it made, as any user is by the bits of theirs. For an ordinary user
// both helpers change nothing: the bits bind them already.
#pragma once

#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pk::test {

// For a child process between fork and exec (QProcess's child-process
// modifier): takes both capabilities out of the bounding set, so that the
// program it starts runs without them, root or not. Only async-signal-safe
// calls. A user without them has nothing to drop and the calls fail
// harmlessly.
inline void dropPermissionOverridesForExec()
{
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

// For the calling thread while the object lives: both capabilities leave the
// thread's effective set and come back when it is destroyed. Capabilities
// belong to each thread, so only what runs on this thread is bound: keep it
// to calls that do their file work right here. The system's access(2) test
// still grants root what its permitted set allows; open and stat do not.
class PermissionBitsBind
{
public:
    PermissionBitsBind()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        constexpr __u32 overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        lowered[0].effective &= ~overrides;
        m_active = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~PermissionBitsBind()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    PermissionBitsBind(const PermissionBitsBind &) = delete;
    PermissionBitsBind &operator=(const PermissionBitsBind &) = delete;

    // False when the capabilities could not be read or set.
    bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_active = false;
};

// Gives a file or folder other permission bits while the object lives and
// its own back afterwards, so that the temporary folder holding it can be
// removed whatever the test did.
class PermissionsChange
{
public:
    PermissionsChange(const QString &path, QFileDevice::Permissions permissions)
        : m_path(path)
        , m_usual(QFile::permissions(path))
        , m_changed(QFile::setPermissions(path, permissions))
    {
    }
    ~PermissionsChange()
    {
        if (m_changed)
            QFile::setPermissions(m_path, m_usual);
    }
    PermissionsChange(const PermissionsChange &) = delete;
    PermissionsChange &operator=(const PermissionsChange &) = delete;

    bool changed() const { return m_changed; }

private:
    QString m_path;
    QFileDevice::Permissions m_usual;
    bool m_changed;
};

// A folder's bits without search (only reading and writing for its owner):
// nothing inside it can be reached.
inline constexpr QFileDevice::Permissions kUnsearchable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace pk::test
