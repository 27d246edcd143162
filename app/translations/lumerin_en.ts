<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>lumerin::ExportMessageWords</name>
    <message>
        <source>没有在这里写入文件的权限</source>
        <translation>no permission to write files here</translation>
    </message>
    <message>
        <source>这个位置是只读的</source>
        <translation>the location is read-only</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>路径中有一项不是文件夹</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>已有同名的文件夹</source>
        <translation>a folder of that name exists</translation>
    </message>
    <message>
        <source>路径太长</source>
        <translation>the path is too long</translation>
    </message>
    <message>
        <source>读写磁盘时出错</source>
        <translation>the disk reported an input/output error</translation>
    </message>
    <message>
        <source>文件正被占用</source>
        <translation>the file is in use</translation>
    </message>
    <message>
        <source>打开的文件太多</source>
        <translation>too many files are open</translation>
    </message>
    <message>
        <source>系统错误 %1</source>
        <translation>system error %1</translation>
    </message>
    <message>
        <source>导出失败：无法写入
%1
%2</source>
        <translation>Export failed: cannot write
%1
%2</translation>
    </message>
    <message>
        <source>txt导出成功，在当前软件运行目录下。
By：Oskavel</source>
        <translation>The text was exported into the program's folder.
By: Oskavel</translation>
    </message>
    <message>
        <source>txt导出成功，在文件夹 %1 下。
By：Oskavel</source>
        <translation>The text was exported into the folder %1.
By: Oskavel</translation>
    </message>
</context>
<context>
    <name>lumerin::MainWindow</name>
    <message>
        <source>Lumerin - 作者：Oskavel - [%1]</source>
        <translation>Lumerin - by Oskavel - [%1]</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>文本缩短</source>
        <translation>Shorten text</translation>
    </message>
    <message>
        <source>缩短后的文本：</source>
        <translation>Short code:</translation>
    </message>
    <message>
        <source>缩短</source>
        <translation>Shorten</translation>
    </message>
    <message>
        <source>文本密匙：</source>
        <translation>Key:</translation>
    </message>
    <message>
        <source>文本还原</source>
        <translation>Restore text</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>还原后的文本：</source>
        <translation>Restored:</translation>
    </message>
    <message>
        <source>导出还原文本(txt)</source>
        <translation>Export text (txt)</translation>
    </message>
    <message>
        <source>清空文本</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>读取字数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>项目说明</source>
        <translation>Documentation</translation>
    </message>
    <message>
        <source>链接服务</source>
        <translation>Link service</translation>
    </message>
    <message>
        <source>缩短的进度和结果</source>
        <translation>Shortening progress and result</translation>
    </message>
    <message>
        <source>还原的进度和结果</source>
        <translation>Restoring progress and result</translation>
    </message>
    <message>
        <source>要缩短的文本</source>
        <translation>Text to shorten</translation>
    </message>
    <message>
        <source>文本长度</source>
        <translation>Text length</translation>
    </message>
    <message>
        <source>缩短用的密匙</source>
        <translation>Key for shortening</translation>
    </message>
    <message>
        <source>缩短得到的代码</source>
        <translation>Short code of the text</translation>
    </message>
    <message>
        <source>还原用的密匙</source>
        <translation>Key for restoring</translation>
    </message>
    <message>
        <source>要还原的代码</source>
        <translation>Short code to restore</translation>
    </message>
    <message>
        <source>还原后的文本</source>
        <translation>Restored text</translation>
    </message>
    <message>
        <source>文本长度：</source>
        <translation>Text length: </translation>
    </message>
    <message>
        <source>正在取消……</source>
        <translation>Cancelling…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在缩短……</source>
        <translation>Shortening…</translation>
    </message>
    <message>
        <source>正在还原……</source>
        <translation>Restoring…</translation>
    </message>
    <message>
        <source>正在缩短：%1 / %2 个请求</source>
        <translation>Shortening: %1 of %2 requests</translation>
    </message>
    <message>
        <source>正在还原：%1 / %2 个请求</source>
        <translation>Restoring: %1 of %2 requests</translation>
    </message>
    <message>
        <source>未设密匙：任何拿到代码的人都能读出原文</source>
        <translation>No key: anyone with the code can read it</translation>
    </message>
    <message>
        <source>本机短链</source>
        <translation>this machine</translation>
    </message>
    <message>
        <source>设置（Ctrl+,）</source>
        <translation>Settings (Ctrl+,)</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>复制为链接</source>
        <translation>Copy as link</translation>
    </message>
    <message>
        <source>本机服务的链接只能在这台电脑上还原：要分享，请在设置里选一个共享服务</source>
        <translation>Links of the service on this machine restore on this computer only: to share, choose a shared service in the settings</translation>
    </message>
    <message>
        <source>随机密匙只在链接里：请用右键菜单“复制为链接”分享</source>
        <translation>The random key is only in the link: share it with Copy as link in the context menu</translation>
    </message>
</context>
<context>
    <name>lumerin::SettingsDialog</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>本机</source>
        <translation>This machine</translation>
    </message>
    <message>
        <source>共享服务，地址：</source>
        <translation>A shared service at:</translation>
    </message>
    <message>
        <source>https://主机[:端口]</source>
        <translation>https://host[:port]</translation>
    </message>
    <message>
        <source>共享服务的地址</source>
        <translation>Address of the shared service</translation>
    </message>
    <message>
        <source>服务种类：</source>
        <translation>Kind:</translation>
    </message>
    <message>
        <source>API 密钥：</source>
        <translation>API key:</translation>
    </message>
    <message>
        <source>兼容</source>
        <translation>Compatible</translation>
    </message>
    <message>
        <source>强（能发现错误的密匙和损坏）</source>
        <translation>Strong (tells a wrong key and damage)</translation>
    </message>
    <message>
        <source>检查</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>检查的结果</source>
        <translation>Result of the check</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>链接服务：</source>
        <translation>Link service:</translation>
    </message>
    <message>
        <source>新文本的封装：</source>
        <translation>Sealing of new texts:</translation>
    </message>
    <message>
        <source>已有密钥；留空则保持不变</source>
        <translation>A key is set; leave empty to keep it</translation>
    </message>
    <message>
        <source>请填写共享服务的地址，例如 https://links.example</source>
        <translation>Enter the shared service's address, e.g. https://links.example</translation>
    </message>
    <message>
        <source>这个地址不能用：%1</source>
        <translation>This address cannot be used: %1</translation>
    </message>
    <message>
        <source>API 密钥里不能有换行或控制字符</source>
        <translation>The API key cannot hold line breaks or control characters</translation>
    </message>
    <message>
        <source>这种服务需要 API 密钥</source>
        <translation>This kind of service needs an API key</translation>
    </message>
    <message>
        <source>正在检查……</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>这些设置不能用：%1</source>
        <translation>These settings cannot be used: %1</translation>
    </message>
    <message>
        <source>可以连接：%1 是一个 %2 链接服务</source>
        <translation>Reachable: %1 is a %2 link service</translation>
    </message>
    <message>
        <source>无法连接 %1（%2）</source>
        <translation>%1 cannot be reached (%2)</translation>
    </message>
    <message>
        <source>%1 的证书不受信任（%2）</source>
        <translation>The certificate of %1 is not trusted (%2)</translation>
    </message>
    <message>
        <source>%1 拒绝了这个 API 密钥（%2）</source>
        <translation>%1 refused this API key (%2)</translation>
    </message>
    <message>
        <source>%1 有应答，但不是 %2 链接服务（%3）</source>
        <translation>%1 answers, but is not a %2 link service (%3)</translation>
    </message>
    <message>
        <source>没有可写的设置文件（HOME 和 XDG_CONFIG_HOME 都没有设置）</source>
        <translation>There is no settings file to write (neither HOME nor XDG_CONFIG_HOME is set)</translation>
    </message>
    <message>
        <source>设置没有保存：%1</source>
        <translation>The settings were not saved: %1</translation>
    </message>
    <message>
        <source>环境变量 %1 已设置，它优先于这里保存的设置</source>
        <translation>The environment variable %1 is set and comes before the settings saved here</translation>
    </message>
</context>
<context>
    <name>lumerin::ShowMessage</name>
    <message>
        <source>信息：</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>警告：</source>
        <translation>Warning</translation>
    </message>
</context>
<context>
    <name>lumerin::TransferReasonWords</name>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>还原出的内容不是有效文本：密匙可能不对，或记录已损坏</source>
        <translation>The restored bytes are not valid text: the key may be wrong or the record damaged</translation>
    </message>
    <message>
        <source>文本超长 %1 字节（最多只能缩短 %2 字节）</source>
        <translation>The text is %1 bytes too long (at most %2 bytes can be shortened)</translation>
    </message>
    <message>
        <source>无法连接链接服务</source>
        <translation>The link service cannot be reached</translation>
    </message>
    <message>
        <source>链接服务应答超时</source>
        <translation>The link service did not answer in time</translation>
    </message>
    <message>
        <source>链接服务繁忙，请稍后再试</source>
        <translation>The link service is busy; try again later</translation>
    </message>
    <message>
        <source>链接服务报错</source>
        <translation>The link service answered an error</translation>
    </message>
    <message>
        <source>链接服务没有这个代码的记录</source>
        <translation>The link service has no record under this code</translation>
    </message>
    <message>
        <source>这个代码的记录不是本工具存的</source>
        <translation>The record under this code was not made by Lumerin</translation>
    </message>
    <message>
        <source>这个代码的记录已损坏</source>
        <translation>The record under this code is damaged</translation>
    </message>
    <message>
        <source>密匙不对</source>
        <translation>Wrong key</translation>
    </message>
    <message>
        <source>找不到各部分：密匙可能不对，或记录已损坏</source>
        <translation>The parts cannot be found: the key may be wrong or the record damaged</translation>
    </message>
    <message>
        <source>链接服务缺少文本的一部分</source>
        <translation>A part of the text is missing at the link service</translation>
    </message>
    <message>
        <source>文本的一部分没能存入链接服务</source>
        <translation>A part of the text was not stored</translation>
    </message>
    <message>
        <source>文本分成的部分太多，这个链接服务的代码放不下</source>
        <translation>The text has too many parts for this service's code length</translation>
    </message>
    <message>
        <source>链接服务给出的不是代码</source>
        <translation>The link service answered a link that is not a code</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>链接服务的证书不受信任：%1</source>
        <translation>The link service's certificate is not trusted: %1</translation>
    </message>
    <message>
        <source>无法与链接服务建立安全连接（它支持 https 吗？）：%1</source>
        <translation>No secure connection could be made to the link service (does it speak https?): %1</translation>
    </message>
    <message>
        <source>短链服务拒绝了身份验证</source>
        <translation>Authentication refused</translation>
    </message>
    <message>
        <source>短链服务拒绝了长网址</source>
        <translation>Long URL refused</translation>
    </message>
</context>
<context>
    <name>lumerin::UsageText</name>
    <message>
        <source>:/usage/zh_CN.gb18030.txt</source>
        <translation>:/usage/en.gb18030.txt</translation>
    </message>
</context>
<context>
    <name>lumerin::ProblemWords</name>
    <message>
        <source>本机链接服务（%1）没有应答，也找不到能启动它的 lumerin-linkd：本程序旁边、构建目录和 PATH 里都没有</source>
        <translation>No link service answers on this machine (%1), and lumerin-linkd was found neither beside this program, nor in its build tree, nor on PATH</translation>
    </message>
    <message>
        <source>lumerin-linkd 刚启动就停止了（%1），日志在 %2</source>
        <translation>lumerin-linkd stopped right after its start (%1); its log is %2</translation>
    </message>
    <message>
        <source>lumerin-linkd 已经启动，但在 %1 没有应答，日志在 %2</source>
        <translation>lumerin-linkd was started but does not answer at %1; its log is %2</translation>
    </message>
    <message>
        <source>本机链接服务无法使用：%1</source>
        <translation>The link service on this machine cannot be used: %1</translation>
    </message>
    <message>
        <source>本机链接服务无法启动：%1</source>
        <translation>The link service on this machine could not be started: %1</translation>
    </message>
    <message>
        <source>设置无法使用：%1</source>
        <translation>The settings cannot be used: %1</translation>
    </message>
    <message>
        <source>这条链接无法使用：%1</source>
        <translation>This link cannot be used: %1</translation>
    </message>
    <message>
        <source>端口“%1”不是 1 到 65535 之间的整数</source>
        <translation>the port "%1" is not a number from 1 to 65535</translation>
    </message>
    <message>
        <source>“%1”不是 %2 到 %3 之间的整数</source>
        <translation>"%1" is not a number from %2 to %3</translation>
    </message>
    <message>
        <source>“%1”不是这几个之一：%2</source>
        <translation>"%1" is not one of %2</translation>
    </message>
    <message>
        <source>不认识的协议“%1”（请用 http:// 或 https://）</source>
        <translation>unknown scheme "%1" (use http:// or https://)</translation>
    </message>
    <message>
        <source>这里不能写用户名或密码</source>
        <translation>a user name or password does not belong in it</translation>
    </message>
    <message>
        <source>主机后面的“%1”是路径；只写主机和端口</source>
        <translation>"%1" after the host is a path; name only the host and port</translation>
    </message>
    <message>
        <source>没有写主机</source>
        <translation>it names no host</translation>
    </message>
    <message>
        <source>IPv6 地址的格式不对</source>
        <translation>its IPv6 address is malformed</translation>
    </message>
    <message>
        <source>主机名太长</source>
        <translation>its host name is too long</translation>
    </message>
    <message>
        <source>“%1”不是主机名</source>
        <translation>"%1" is not a host name</translation>
    </message>
    <message>
        <source>服务是空的（请写 local 或一个网址）</source>
        <translation>the service is empty (use local or a URL)</translation>
    </message>
    <message>
        <source>服务里有空白或控制字符</source>
        <translation>the service holds a blank or a control character</translation>
    </message>
    <message>
        <source>无法读取：%1</source>
        <translation>cannot be read: %1</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>存有机密，所以必须归你所有、权限为 0600（chmod 600 %1）</source>
        <translation>holds a secret, so it must be your own with mode 0600 (chmod 600 %1)</translation>
    </message>
    <message>
        <source>应为“键 = 值”</source>
        <translation>expected "key = value"</translation>
    </message>
    <message>
        <source>有值却没有键</source>
        <translation>a value without a key</translation>
    </message>
    <message>
        <source>“%1”不是设置项的名字</source>
        <translation>"%1" is not a setting's name</translation>
    </message>
    <message>
        <source>“%1”没有值</source>
        <translation>"%1" has no value</translation>
    </message>
    <message>
        <source>含有 NUL 字节</source>
        <translation>a NUL byte</translation>
    </message>
    <message>
        <source>超过 %1 KiB</source>
        <translation>longer than %1 KiB</translation>
    </message>
    <message>
        <source>不是短链接：应为 http(s)://主机/代码</source>
        <translation>not a short link: it must read http(s)://host/code</translation>
    </message>
    <message>
        <source>不是 Lumerin 的短链接：“%1”不是代码</source>
        <translation>not a short link Lumerin made: "%1" is not a code</translation>
    </message>
    <message>
        <source>链接 %1 指向的服务不能用：%2</source>
        <translation>The link %1 names no usable service: %2</translation>
    </message>
    <message>
        <source>链接 %1 不能用：%2</source>
        <translation>The link %1 cannot be used: %2</translation>
    </message>
</context>
</TS>