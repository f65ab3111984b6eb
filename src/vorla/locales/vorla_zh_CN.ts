<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>vorla::ui::VORLAApplication</name>
    <message>
        <source>The plotting script could not be run in the console</source>
        <translation>无法在控制台中运行绘图脚本</translation>
    </message>
    <message>
        <source>The prediction could not be handed to the console</source>
        <translation>无法将预测结果传入控制台</translation>
    </message>
</context>
<context>
    <name>vorla::ui::VORLAMainWindow</name>
    <message>
        <source>Vorla</source>
        <translation>Vorla</translation>
    </message>
    <message>
        <source>Prediction</source>
        <translation>土性参数预测</translation>
    </message>
    <message>
        <source>HSS parameters</source>
        <translation>HSS 模型参数</translation>
    </message>
</context>
<context>
    <name>vorla::ui::console::ConsoleMainWindow</name>
    <message>
        <source>&amp;Console</source>
        <translation>控制台(&amp;C)</translation>
    </message>
    <message>
        <source>New Console</source>
        <translation>新建控制台</translation>
    </message>
    <message>
        <source>New Console on the Same Kernel</source>
        <translation>在同一内核上新建控制台</translation>
    </message>
    <message>
        <source>Connect to Kernel...</source>
        <translation>连接到内核...</translation>
    </message>
    <message>
        <source>Kernel Connection File</source>
        <translation>内核连接文件</translation>
    </message>
    <message>
        <source>Connection files (*.json)</source>
        <translation>连接文件 (*.json)</translation>
    </message>
    <message>
        <source>Interrupt</source>
        <translation>中断</translation>
    </message>
    <message>
        <source>Close Console</source>
        <translation>关闭控制台</translation>
    </message>
    <message>
        <source>Console</source>
        <translation>控制台</translation>
    </message>
    <message>
        <source>Console %1</source>
        <translation>控制台 %1</translation>
    </message>
    <message>
        <source> (shared)</source>
        <translation>（共享）</translation>
    </message>
</context>
<context>
    <name>vorla::ui::console::ConsoleWidget</name>
    <message>
        <source>Interrupt</source>
        <translation>中断</translation>
    </message>
    <message>
        <source>Interrupt the code running in this console</source>
        <translation>中断此控制台中正在运行的代码</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清屏</translation>
    </message>
    <message>
        <source>Refused a message on the %1 channel: %2</source>
        <translation>已拒绝 %1 通道上的一条消息：%2</translation>
    </message>
    <message>
        <source>A waiting request could not run: %1</source>
        <translation>等待中的请求无法运行：%1</translation>
    </message>
    <message>
        <source>The request was aborted.</source>
        <translation>请求已中止。</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>输入</translation>
    </message>
    <message>
        <source>Input:</source>
        <translation>输入：</translation>
    </message>
    <message>
        <source>The kernel died: %1.</source>
        <translation>内核已终止：%1。</translation>
    </message>
    <message>
        <source>The kernel answers again.</source>
        <translation>内核重新响应了。</translation>
    </message>
    <message>
        <source>Kernel restarted</source>
        <translation>内核已重启</translation>
    </message>
    <message>
        <source>The kernel has died: the code was not run.</source>
        <translation>内核已终止：代码未运行。</translation>
    </message>
    <message>
        <source>The kernel is restarting: the code was not run.</source>
        <translation>内核正在重启：代码未运行。</translation>
    </message>
    <message>
        <source>The code was not run: %1</source>
        <translation>代码未运行：%1</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>正在连接 %1…</translation>
    </message>
    <message>
        <source>Connected to %1.</source>
        <translation>已连接到 %1。</translation>
    </message>
    <message>
        <source>The console could not connect: %1.</source>
        <translation>控制台无法连接：%1。</translation>
    </message>
    <message>
        <source>No kernel is connected: the code was not run.</source>
        <translation>没有已连接的内核：代码未运行。</translation>
    </message>
</context>
<context>
    <name>vorla::ui::console::InProcessFrontendClient</name>
    <message>
        <source>in-process kernel</source>
        <translation>进程内内核</translation>
    </message>
</context>
<context>
    <name>vorla::ui::console::RemoteKernelClient</name>
    <message>
        <source>remote kernel</source>
        <translation>远程内核</translation>
    </message>
    <message>
        <source>it was shut down</source>
        <translation>它已被关闭</translation>
    </message>
    <message>
        <source>no heartbeat for %1 s</source>
        <translation>%1 秒没有心跳</translation>
    </message>
    <message>
        <source>the kernel of %1 answered, but its messages carried no valid signature: it signs with another key, or not at all</source>
        <translation>%1 的内核已应答，但其消息没有有效签名：它用另一个密钥签名，或根本不签名</translation>
    </message>
    <message>
        <source>a kernel is running at %1 but does not accept the key or signature scheme in %1</source>
        <translation>%1 处有内核在运行，但它不接受 %1 中的密钥或签名方案</translation>
    </message>
    <message>
        <source>no kernel answers at %1 (ports %2)</source>
        <translation>%1 处没有内核应答（端口 %2）</translation>
    </message>
    <message>
        <source>the console is not connected to a kernel</source>
        <translation>控制台未连接到内核</translation>
    </message>
</context>
<context>
    <name>vorla::ui::tabs::Dumarel</name>
    <message>
        <source>Input parameters</source>
        <translation>输入参数</translation>
    </message>
    <message>
        <source>Soil type</source>
        <translation>土类</translation>
    </message>
    <message>
        <source>HSS model parameters</source>
        <translation>HSS 模型参数</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>均值</translation>
    </message>
    <message>
        <source>Minimum</source>
        <translation>最小值</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>最大值</translation>
    </message>
    <message>
        <source>Standard deviation</source>
        <translation>标准差</translation>
    </message>
    <message>
        <source>Coefficient of variation</source>
        <translation>变异系数</translation>
    </message>
    <message>
        <source>Not computed</source>
        <translation>未计算</translation>
    </message>
    <message>
        <source>Not computed: no equation of the soil type %1 gives it</source>
        <translation>未计算：土类 %1 没有计算该参数的公式</translation>
    </message>
    <message>
        <source>Not computed: waits for %1</source>
        <translation>未计算：需先设置 %1</translation>
    </message>
    <message>
        <source>; or </source>
        <translation>；或 </translation>
    </message>
</context>
<context>
    <name>vorla::ui::tabs::Ostrel</name>
    <message>
        <source>Add parameter</source>
        <translation>添加参数</translation>
    </message>
    <message>
        <source>Delete parameter</source>
        <translation>删除参数</translation>
    </message>
    <message>
        <source>Input parameters</source>
        <translation>输入参数</translation>
    </message>
    <message>
        <source>ANN prediction results</source>
        <translation>ANN 预测结果</translation>
    </message>
    <message>
        <source>Predict</source>
        <translation>预测</translation>
    </message>
    <message>
        <source>KOVRA prediction results</source>
        <translation>KOVRA 预测结果</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>All parameters have been added</source>
        <translation>所有参数均已添加</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>均值</translation>
    </message>
    <message>
        <source>Minimum</source>
        <translation>最小值</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>最大值</translation>
    </message>
    <message>
        <source>Standard deviation</source>
        <translation>标准差</translation>
    </message>
    <message>
        <source>Coefficient of variation</source>
        <translation>变异系数</translation>
    </message>
    <message>
        <source>lb</source>
        <translation>下限</translation>
    </message>
    <message>
        <source>ub</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>Probability density function (PDF)</source>
        <translation>概率密度函数 (PDF)</translation>
    </message>
    <message>
        <source>Unconditional PDF</source>
        <translation>无条件概率密度</translation>
    </message>
    <message>
        <source>Unconditional</source>
        <translation>无条件</translation>
    </message>
    <message>
        <source>Conditional PDF</source>
        <translation>条件概率密度</translation>
    </message>
    <message>
        <source>Conditional</source>
        <translation>条件</translation>
    </message>
    <message>
        <source>Every parameter is an input: no output is left to predict</source>
        <translation>所有参数均已作为输入参数，没有可预测的输出参数</translation>
    </message>
    <message>
        <source>The KOVRA prediction failed.</source>
        <translation>KOVRA 预测失败。</translation>
    </message>
    <message>
        <source>an error of unknown kind</source>
        <translation>未知类型的错误</translation>
    </message>
    <message>
        <source>Predicting %1</source>
        <translation>正在预测 %1</translation>
    </message>
    <message>
        <source>Calibrating %1, %2 of %3</source>
        <translation>正在校准 %1（第 %2 个，共 %3 个）</translation>
    </message>
    <message>
        <source>Bootstrapping the correlations</source>
        <translation>正在用自助法估计相关系数</translation>
    </message>
    <message>
        <source>Drawing</source>
        <translation>正在绘图</translation>
    </message>
    <message>
        <source>Predicting…</source>
        <translation>预测中…</translation>
    </message>
    <message>
        <source>median</source>
        <translation>中位值</translation>
    </message>
</context>
<context>
    <name>vorla::ui::widgets::Calvero</name>
    <message>
        <source>Vorla</source>
        <translation>Vorla</translation>
    </message>
    <message>
        <source>Close all windows?</source>
        <translation>关闭所有图形窗口？</translation>
    </message>
</context>
<context>
    <name>vorla::ui::widgets::Cosmane</name>
    <message>
        <source>Variables could not be pushed: %1</source>
        <translation>无法将变量传入控制台：%1</translation>
    </message>
</context>
<context>
    <name>vorla::ui::widgets::Fendral</name>
    <message>
        <source>Unset</source>
        <translation>取消设定</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>设定</translation>
    </message>
    <message>
        <source>Fendral has no attribute</source>
        <translation>Fendral 没有该属性</translation>
    </message>
</context>
<context>
    <name>vorla::ui::widgets::Glyvar</name>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
</context>
<context>
    <name>vorla::ui::widgets::Pennar</name>
    <message>
        <source>Figure</source>
        <translation>图</translation>
    </message>
</context>
</TS>
