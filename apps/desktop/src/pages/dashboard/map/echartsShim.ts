// What the bundled map outlines need from ECharts when they register
// themselves (see vite.config.ts).
export { registerMap } from 'echarts/core';
